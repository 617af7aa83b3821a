#include "qt_ui/trastienda/personas_qt.h"

#include "base/utilidades.h"
#include "qt_ui/kit/dialogos_qt.h"
#include "qt_ui/kit/estilos_qt.h"
#include "servicios/catalogos_sat.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using trastienda::o_raya;
using trastienda::pesos;

namespace personas_qt {

const std::vector<CampoTexto>& CAMPOS() {
    static const std::vector<CampoTexto> campos{
        {"nombre", QStringLiteral("Nombre *"), 0},
        {"telefono", QStringLiteral("Teléfono (10 dígitos)"), 10},
        {"correo", QStringLiteral("Correo"), 0},
        {"direccion", QStringLiteral("Dirección"), 0},
        {"rfc", QStringLiteral("RFC (para facturar)"), 13},
        {"codigo_postal_fiscal", QStringLiteral("Código postal fiscal (para facturar)"), 5},
    };
    return campos;
}

}  // namespace personas_qt

using namespace personas_qt;

namespace {

QVariant minusculas(const Fila& f, const char* c) { return f.texto(c).toLower(); }

template <std::size_t N>
QComboBox* caja_catalogo(const std::array<sat::EntradaCatalogo, N>& catalogo, const QString& actual) {
    auto* c = new QComboBox;
    c->addItem(QString(), QString());
    for (const auto& e : catalogo) {
        const QString clave = QString::fromUtf8(e.clave);
        c->addItem(clave + QStringLiteral(" - ") + QString::fromUtf8(e.descripcion), clave);
    }
    // A key outside the catalogue opens on the empty entry.
    c->setCurrentIndex(std::max(0, c->findData(actual)));
    return c;
}

}  // namespace

// ---- TabClientes ----

TabClientes::TabClientes(Database& db, std::function<QString()> getter, bool oscuro, bool puede_eliminar_,
                         QWidget* parent)
    : PantallaLista(db, std::move(getter), oscuro, parent), puede_eliminar(puede_eliminar_) {
    titulo = QStringLiteral("👥  Clientes");
    ayuda_busqueda = QStringLiteral("(nombre, teléfono, correo…)");
    armar();
}

std::vector<Columna> TabClientes::columnas() {
    return {
        {QStringLiteral("Nombre"), [](const Fila& f) { return QVariant(f.texto("nombre")); }, 260,
         [](const Fila& f) { return minusculas(f, "nombre"); }},
        {QStringLiteral("Teléfono"), [](const Fila& f) { return QVariant(o_raya(f.texto("telefono"))); }, 150,
         [](const Fila& f) { return QVariant(f.texto("telefono")); }, true},
        {QStringLiteral("Correo"), [](const Fila& f) { return QVariant(o_raya(f.texto("correo"))); }, 240,
         [](const Fila& f) { return minusculas(f, "correo"); }},
        {QStringLiteral("Dirección"), [](const Fila& f) { return QVariant(o_raya(f.texto("direccion"))); }, 260,
         [](const Fila& f) { return minusculas(f, "direccion"); }},
        {QStringLiteral("Descuento"),
         [](const Fila& f) {
             const double d = f.real("descuento");
             return QVariant(d == 0 ? QStringLiteral("—") : _formato_descuento(d));
         },
         120, [](const Fila& f) { return QVariant(f.real("descuento")); }, true},
        {QStringLiteral("Tarjeta"),
         [](const Fila& f) { return QVariant(f.booleano("tiene_tarjeta") ? QStringLiteral("Sí") : QStringLiteral("—")); },
         100, [](const Fila& f) { return QVariant(f.booleano("tiene_tarjeta")); }, true},
    };
}

Filas TabClientes::buscar(const QString& texto) { return db.buscar_clientes(texto); }

void TabClientes::poner_botones(QHBoxLayout* b) {
    btn_agregar = boton(QStringLiteral("+ Agregar cliente"), es::EXITO, QStringLiteral("white"), QString(),
                        [this] { agregar(); });
    btn_editar = boton_de_fila(QStringLiteral("Editar"), es::AZUL_SUAVE, es::PRIMARIO_OSCURO, QString(),
                               [this] { editar(); });
    btn_historial = boton_de_fila(QStringLiteral("Historial de compras"), es::FONDO_ALT, es::TEXTO_BOTON_NEUTRO,
                                  QString(), [this] { historial(); });
    b->addWidget(btn_agregar);
    b->addWidget(btn_editar);
    b->addWidget(btn_historial);
    if (puede_eliminar) {
        btn_eliminar = boton_de_fila(QStringLiteral("Eliminar"), es::PELIGRO, QStringLiteral("white"), QString(),
                                     [this] { eliminar(); });
        b->addWidget(btn_eliminar);
    }
}

void TabClientes::al_doble_clic() {
    messagebox::proteger(this, [this] { editar(); });
}

QString TabClientes::pie_sin_eleccion(const Filas& filas) {
    return QStringLiteral("%1 cliente(s). Doble clic para editar.").arg(filas.size());
}

QString TabClientes::pie_con_eleccion(const Fila& c, const Filas&) {
    const double d = c.real("descuento");
    if (d > 0)
        return QStringLiteral("%1  |  descuento de %2 en cada venta").arg(c.texto("nombre"), _formato_descuento(d));
    return QStringLiteral("%1  |  sin descuento").arg(c.texto("nombre"));
}

std::optional<Cliente> TabClientes::elegido_vigente() {
    const auto f = fila_elegida();
    if (!f) return std::nullopt;
    auto c = db.obtener_cliente(f->entero("id"));
    if (!c || !c->booleano("activo")) {
        messagebox::showwarning(trastienda::TITULO_YA_NO_EXISTE,
                                QStringLiteral("El cliente '%1' ya no existe: se eliminó mientras tanto.")
                                    .arg(f->texto("nombre")),
                                this);
        tras_formulario(false, true);
        return std::nullopt;
    }
    return c;
}

void TabClientes::agregar() {
    FormularioCliente f(this, db);
    messagebox::ejecutar(f);
    tras_formulario(f.guardado, f.desaparecido);
}

void TabClientes::editar() {
    const auto c = elegido_vigente();
    if (!c) return;
    FormularioCliente f(this, db, c);
    messagebox::ejecutar(f);
    tras_formulario(f.guardado, f.desaparecido);
}

void TabClientes::historial() {
    const auto c = elegido_vigente();
    if (!c) return;
    DialogoHistorialCompras d(this, db, *c);
    messagebox::ejecutar(d);
}

void TabClientes::eliminar() {
    const auto f = fila_elegida();
    if (!f) return;
    if (!messagebox::askyesno(QStringLiteral("Confirmar"), QStringLiteral("¿Eliminar a '%1'?").arg(f->texto("nombre")),
                              this))
        return;
    try {
        db.eliminar_cliente(f->entero("id"), empleado_getter());
    } catch (const ErrorValidacion& e) {
        messagebox::showerror(QStringLiteral("No se pudo eliminar"), e.mensaje(), this);
        return;
    }
    tabla->clearSelection();
    refrescar();
}

// ---- FormularioCliente ----

FormularioCliente::FormularioCliente(QWidget* padre, Database& db, std::optional<Cliente> cliente)
    : trastienda::FormularioBase(padre, {.emoji = QStringLiteral("👤"),
                                         .titulo = cliente ? QStringLiteral("Editar cliente")
                                                           : QStringLiteral("Agregar cliente"),
                                         .ancho_minimo = 720,
                                         .margenes = {28, 20, 28, 24}}),
      db_(db),
      cliente_(std::move(cliente)) {
    auto valor = [this](const char* c) { return cliente_ ? cliente_->texto(c) : QString(); };

    QGridLayout* g = rejilla();
    int n = 0;
    for (const CampoTexto& c : CAMPOS()) {
        QLineEdit* e = linea(valor(c.clave), c.largo_maximo);
        campos[QString::fromLatin1(c.clave)] = e;
        agregar_a_rejilla(g, n++, c.titulo, e);
    }
    cuerpo->addLayout(g);

    cuerpo->addSpacing(10);
    auto* fiscales = new QHBoxLayout;
    fiscales->setSpacing(16);
    regimen = caja_catalogo(sat::REGIMENES_FISCALES, valor("regimen_fiscal"));
    uso_cfdi = caja_catalogo(sat::USOS_CFDI, valor("uso_cfdi"));
    fiscales->addWidget(trastienda::con_titulo(QStringLiteral("Régimen fiscal (para facturar)"), regimen), 1);
    fiscales->addWidget(trastienda::con_titulo(QStringLiteral("Uso de CFDI (para facturar)"), uso_cfdi), 1);
    cuerpo->addLayout(fiscales);

    cuerpo->addSpacing(10);
    descuento = new QDoubleSpinBox;
    descuento->setLocale(QLocale::c());
    descuento->setRange(0, 100);
    descuento->setDecimals(2);
    descuento->setSuffix(QStringLiteral(" %"));
    descuento->setValue(cliente_ ? cliente_->real("descuento") : 0.0);
    descuento->setMaximumWidth(200);
    cuerpo->addWidget(trastienda::con_titulo(QStringLiteral("Descuento en cada venta"), descuento));

    tiene_tarjeta = new QCheckBox(QStringLiteral("¿Cuenta con tarjeta de cliente?"));
    tiene_tarjeta->setChecked(cliente_ && cliente_->booleano("tiene_tarjeta"));
    numero_tarjeta = linea(valor("numero_tarjeta"));
    numero_tarjeta->setPlaceholderText(QStringLiteral("Pasa la tarjeta por el lector"));
    cuerpo->addWidget(tiene_tarjeta);
    cuerpo->addWidget(numero_tarjeta);

    const double limite_guardado = cliente_ ? cliente_->real("limite_credito") : 0.0;
    tiene_limite = new QCheckBox(QStringLiteral("¿Tiene límite de crédito?"));
    tiene_limite->setChecked(limite_guardado != 0);
    limite = trastienda::campo_dinero(0, 1000000, limite_guardado);
    limite->setMaximumWidth(240);
    cuerpo->addWidget(tiene_limite);
    cuerpo->addWidget(limite);

    connect(tiene_tarjeta, &QCheckBox::toggled, numero_tarjeta, &QWidget::setVisible);
    connect(tiene_limite, &QCheckBox::toggled, limite, &QWidget::setVisible);
    numero_tarjeta->setVisible(tiene_tarjeta->isChecked());
    limite->setVisible(tiene_limite->isChecked());

    poner_botones();
    campos.at(QStringLiteral("nombre"))->setFocus();
}

std::optional<QString> FormularioCliente::revisar() {
    auto t = [this](const char* c) { return campos.at(QString::fromLatin1(c))->text().trimmed(); };
    limite->interpretText();
    descuento->interpretText();
    datos_ = {};
    datos_.nombre = t("nombre");
    datos_.telefono = t("telefono");
    datos_.correo = t("correo");
    datos_.direccion = t("direccion");
    datos_.rfc = t("rfc").toUpper();
    datos_.codigo_postal_fiscal = t("codigo_postal_fiscal");
    if (datos_.nombre.isEmpty()) return QStringLiteral("El nombre del cliente es obligatorio.");
    if (tiene_tarjeta->isChecked() && numero_tarjeta->text().trimmed().isEmpty())
        return QStringLiteral("Debes leer la tarjeta del cliente.");
    if (tiene_limite->isChecked() && limite->value() <= 0) return QStringLiteral("Ingresa el límite de crédito.");
    datos_.descuento = descuento->value();
    datos_.tiene_tarjeta = tiene_tarjeta->isChecked();
    // Sent even while hidden: unticking the card hides the number without erasing it.
    datos_.numero_tarjeta = numero_tarjeta->text().trimmed();
    datos_.regimen_fiscal = regimen->currentData().toString();
    datos_.uso_cfdi = uso_cfdi->currentData().toString();
    datos_.limite_credito = tiene_limite->isChecked() ? limite->value() : 0.0;
    return std::nullopt;
}

bool FormularioCliente::sigue_ahi() {
    if (!cliente_) return true;
    const auto c = db_.obtener_cliente(cliente_->entero("id"));
    return c && c->booleano("activo");
}

QString FormularioCliente::texto_ya_no_existe() {
    return QStringLiteral("El cliente '%1' ya no existe: se eliminó mientras tanto. No se guardó nada.")
        .arg(cliente_ ? cliente_->texto("nombre") : QString());
}

void FormularioCliente::escribir() {
    if (cliente_)
        db_.editar_cliente(cliente_->entero("id"), datos_);
    else
        db_.agregar_cliente(datos_);
}

// ---- DialogoHistorialCompras ----

namespace {

HistorialComprasCliente leer_historial(Database& db, const Cliente& c) {
    try {
        return db.historial_compras_cliente(c.entero("id"));
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace

DialogoHistorialCompras::DialogoHistorialCompras(QWidget* padre, Database& db, const Cliente& cliente)
    : DialogoHistorialCompras(padre, cliente, leer_historial(db, cliente)) {}

DialogoHistorialCompras::DialogoHistorialCompras(QWidget* padre, const Cliente& cliente,
                                                 const HistorialComprasCliente& h)
    : trastienda::DialogoHistorial(
          padre,
          {.emoji = QStringLiteral("📜"),
           .titulo = QStringLiteral("Historial de compras — %1").arg(cliente.texto("nombre")),
           .ancho_minimo = 640,
           .alto_minimo = 440,
           .margenes = {20, 16, 20, 16}},
          QStringLiteral("%1 compras registradas · %2 gastados en total").arg(h.num_compras).arg(pesos(h.total_gastado)),
          {
              {QStringLiteral("Fecha"), [](const Fila& f) { return QVariant(f.texto("fecha")); }, 200, {}, true},
              {QStringLiteral("Total"), [](const Fila& f) { return QVariant(pesos(f.real("total"))); }, 150,
               [](const Fila& f) { return QVariant(f.real("total")); }, true},
              {QStringLiteral("Método de pago"),
               [](const Fila& f) { return QVariant(o_raya(etiqueta_metodo_pago(f.texto("metodo_pago")))); }, 200,
               [](const Fila& f) { return QVariant(f.texto("metodo_pago")); }, true},
          },
          h.ventas,
          QStringLiteral("Este cliente no tiene compras asociadas todavía. Solo se vinculan las ventas hechas "
                         "eligiéndolo por su nombre al momento de cobrar.")) {}
