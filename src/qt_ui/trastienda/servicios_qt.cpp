#include "qt_ui/trastienda/servicios_qt.h"

#include "qt_ui/kit/dialogos_qt.h"
#include "qt_ui/kit/estilos_qt.h"

#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TabServicios::TabServicios(Database& db, std::function<QString()> getter, bool oscuro,
                           std::function<void()> on_cambio_, QWidget* parent)
    : PantallaLista(db, std::move(getter), oscuro, parent), on_cambio(std::move(on_cambio_)) {
    titulo = QStringLiteral("✨  Servicios");
    ayuda_busqueda = QStringLiteral("(nombre del servicio)");
    armar();
}

std::vector<Columna> TabServicios::columnas() {
    return {
        {QStringLiteral("Servicio"), [](const Fila& f) { return QVariant(f.texto("nombre")); }, 420,
         [](const Fila& f) { return QVariant(f.texto("nombre").toLower()); }},
        {QStringLiteral("Costo"), [](const Fila& f) { return QVariant(trastienda::pesos(f.real("costo"))); }, 180,
         [](const Fila& f) { return QVariant(f.real("costo")); }, true},
    };
}

Filas TabServicios::buscar(const QString& texto) { return db.buscar_servicios(texto); }

void TabServicios::poner_botones(QHBoxLayout* b) {
    b->addWidget(boton(QStringLiteral("+ Agregar servicio"), es::EXITO, QStringLiteral("white"), QString(),
                       [this] { agregar(); }));
    btn_editar = boton_de_fila(QStringLiteral("Editar"), es::AZUL_SUAVE, es::PRIMARIO_OSCURO, QString(),
                               [this] { editar(); });
    btn_eliminar = boton_de_fila(QStringLiteral("Eliminar"), es::PELIGRO, QStringLiteral("white"), QString(),
                                 [this] { eliminar(); });
    b->addWidget(btn_editar);
    b->addWidget(btn_eliminar);
}

void TabServicios::al_doble_clic() {
    messagebox::proteger(this, [this] { editar(); });
}

QString TabServicios::pie_sin_eleccion(const Filas& filas) {
    return QStringLiteral("%1 servicio(s). Doble clic para editar.").arg(filas.size());
}

void TabServicios::tras_cambio(bool guardado, bool desaparecido) {
    tras_formulario(guardado, desaparecido);
    if ((guardado || desaparecido) && on_cambio) on_cambio();
}

void TabServicios::agregar() {
    FormularioServicio f(this, db);
    messagebox::ejecutar(f);
    tras_cambio(f.guardado, f.desaparecido);
}

void TabServicios::editar() {
    const auto f = fila_elegida();
    if (!f) return;
    const auto s = db.obtener_servicio(f->entero("id"));
    if (!s || !s->booleano("activo")) {
        messagebox::showwarning(trastienda::TITULO_YA_NO_EXISTE,
                                QStringLiteral("El servicio '%1' ya no existe: se eliminó mientras tanto.")
                                    .arg(f->texto("nombre")),
                                this);
        tras_cambio(false, true);
        return;
    }
    FormularioServicio form(this, db, s);
    messagebox::ejecutar(form);
    tras_cambio(form.guardado, form.desaparecido);
}

void TabServicios::eliminar() {
    const auto f = fila_elegida();
    if (!f) return;
    if (!messagebox::askyesno(QStringLiteral("Confirmar"), QStringLiteral("¿Eliminar '%1'?").arg(f->texto("nombre")),
                              this))
        return;
    try {
        db.eliminar_servicio(f->entero("id"));
    } catch (const ErrorValidacion& e) {
        messagebox::showerror(QStringLiteral("No se pudo eliminar"), e.mensaje(), this);
        return;
    }
    tabla->clearSelection();
    tras_cambio(true, false);
}

FormularioServicio::FormularioServicio(QWidget* padre, Database& db, std::optional<Servicio> servicio)
    : trastienda::FormularioBase(padre, {.emoji = QStringLiteral("✨"),
                                         .titulo = servicio ? QStringLiteral("Editar servicio")
                                                            : QStringLiteral("Agregar servicio"),
                                         .ancho_minimo = 480,
                                         .margenes = {28, 20, 28, 24}}),
      db_(db),
      servicio_(std::move(servicio)) {
    nombre = linea(servicio_ ? servicio_->texto("nombre") : QString());
    costo = trastienda::campo_dinero(0, 1000000, servicio_ ? servicio_->real("costo") : 0.0);
    cuerpo->addWidget(trastienda::con_titulo(QStringLiteral("Nombre del servicio *"), nombre));
    cuerpo->addWidget(trastienda::con_titulo(QStringLiteral("Costo *"), costo));
    auto* ayuda = new QLabel(QStringLiteral("Es lo que se cobra y no es mercancía: decorar un pastel que trajo el "
                                            "cliente, la entrega a domicilio. No lleva stock ni código de barras."));
    ayuda->setObjectName(QStringLiteral("ayuda"));
    ayuda->setWordWrap(true);
    cuerpo->addWidget(ayuda);
    poner_botones();
    nombre->setFocus();
}

std::optional<QString> FormularioServicio::revisar() {
    nombre_ = nombre->text().trimmed();
    costo->interpretText();
    if (nombre_.isEmpty()) return QStringLiteral("El nombre del servicio es obligatorio.");
    return std::nullopt;
}

bool FormularioServicio::sigue_ahi() {
    if (!servicio_) return true;
    const auto s = db_.obtener_servicio(servicio_->entero("id"));
    return s && s->booleano("activo");
}

QString FormularioServicio::texto_ya_no_existe() {
    return QStringLiteral("El servicio '%1' ya no existe: se eliminó mientras tanto. No se guardó nada.")
        .arg(servicio_ ? servicio_->texto("nombre") : QString());
}

void FormularioServicio::escribir() {
    if (servicio_)
        db_.editar_servicio(servicio_->entero("id"), nombre_, costo->value());
    else
        db_.agregar_servicio(nombre_, costo->value());
}
