#pragma once
// The page protocol: what the main window asks of every page it shows, and what a
// page may ask of the window. Both sides are C++ interfaces, so a rename that
// leaves one side behind does not compile.
//
// A page derives from `Pantalla` (or from `PantallaTabla`, which does): the window
// calls `refrescar()` on every show, repaint, settings change and phone change,
// swallowing its errors, and rewrites `oscuro` when the theme changes, just before
// setting the new sheet and refreshing. The sale page derives from `PantallaDeCaja`,
// whose operations the window's closing, change of user, shift button and catalogue
// callback call. A page reaches the window with `ventana_de(this)`.
#include <QString>
#include <QStringList>
#include <QWidget>

class Pantalla : public QWidget {
    Q_OBJECT
public:
    explicit Pantalla(bool oscuro = false, QWidget* padre = nullptr) : QWidget(padre), oscuro(oscuro) {}

    // Re-reads what the page shows. May throw: the page keeps what it showed.
    virtual void refrescar() = 0;

    bool oscuro = false;
};

// The sale page, as the window reaches it.
class PantallaDeCaja : public Pantalla {
    Q_OBJECT
public:
    using Pantalla::Pantalla;

    // Held sales, oldest first, as their stored moments ("%Y-%m-%d %H:%M:%S").
    virtual QStringList horas_en_espera() const = 0;
    // Runs the product search again (the catalogue or the stock changed).
    virtual void _buscar() = 0;
    // Resumes the oldest held sale.
    virtual void _ver_en_espera() = 0;
    // Opens a shift, or runs the cash cut of the open one.
    virtual void _turno() = 0;
    // Runs the cash cut of the open shift.
    virtual void _cerrar_turno() = 0;
};

// Start-up builds every page of the main window, but only the sale page is on screen.
// While one of these lives (the window holds one as it builds its pages), a page's
// constructor builds its widgets and reads nothing: the window refreshes a page each
// time it shows it, so its first show reads its rows. A page on its own (a test, a
// dialog) reads them as it is built.
class SinLeerAlConstruir {
public:
    SinLeerAlConstruir() { ++vivos(); }
    ~SinLeerAlConstruir() { --vivos(); }
    SinLeerAlConstruir(const SinLeerAlConstruir&) = delete;
    SinLeerAlConstruir& operator=(const SinLeerAlConstruir&) = delete;

    // Whether a page being built now reads its data in its constructor.
    static bool leer_al_construir() { return vivos() == 0; }

private:
    // Pages are built on the interface thread alone.
    static int& vivos() {
        static int n = 0;
        return n;
    }
};

// The main window, as a page reaches it.
class VentanaDePantallas {
public:
    virtual ~VentanaDePantallas() = default;
    // Paints the shift button after the shift's state.
    virtual void pintar_turno() = 0;
    // Recounts the top-bar counters.
    virtual void actualizar_contadores() = 0;
    // Shows the page of that identifier; nothing when this window has none.
    virtual void mostrar(const QString& ident) = 0;
};

// The window that holds `pagina`, when it is a main window; null otherwise
// (a page on its own, in a test or a dialog).
inline VentanaDePantallas* ventana_de(const QWidget* pagina) {
    return pagina ? dynamic_cast<VentanaDePantallas*>(pagina->window()) : nullptr;
}
