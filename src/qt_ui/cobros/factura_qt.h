#pragma once
// The invoice of one recorded sale: the receiver's fiscal data (from the sale's
// customer, or the general public's), the CFDI built from the sale's lines,
// stamped through Facturama, its XML and PDF downloaded, the attempt recorded and
// the PDF offered to save.
//
// The system cannot cancel an invoice, so two rules keep a sale from getting a
// second real one: a sale that already has a stamped invoice shows it instead of
// the form, and an invoice stamped whose local record failed leaves the stamp
// button dead. While the service is being asked the dialog cannot be closed, so
// an answer is never lost on its way to the record.
#include "almacen/database.h"
#include "qt_ui/kit/pantalla_qt.h"
#include "servicios/cfdi.h"

#include <QString>
#include <functional>
#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace factura_qt {

inline const QString NOMBRE_PUBLICO_GENERAL = QStringLiteral("PUBLICO EN GENERAL");
inline const QString REGIMEN_PUBLICO_GENERAL = QStringLiteral("616");
inline const QString USO_PUBLICO_GENERAL = QStringLiteral("S01");

// "factura_venta_000042.pdf" in the invoices folder.
QString ruta_sugerida_pdf(qint64 venta_id);

// The builder's items of a sale's lines: each line's own SAT keys come from its
// product; a service line, a product gone or one without keys gets the shop's
// default keys when it has them, else the builder's generic ones.
std::vector<cfdi::Item> items_de_venta(Database& db, const std::vector<VentaDetalle>& detalle);

}  // namespace factura_qt

class DialogoGenerarFactura : public DialogoQueCabe {
    Q_OBJECT
public:
    DialogoGenerarFactura(QWidget* padre, Database& db, qint64 venta_id,
                          std::function<QString()> empleado_getter = {});

    // Set once a stamped invoice was recorded.
    bool timbrada = false;
    // The stamped record found on opening.
    std::optional<FacturaCfdi> ya_facturada;

    void timbrar();
    // While the service is being asked.
    bool en_curso() const { return en_curso_; }

    QLineEdit* rfc() const { return rfc_; }
    QLineEdit* nombre() const { return nombre_; }
    QComboBox* regimen() const { return regimen_; }
    QComboBox* uso() const { return uso_; }
    QLineEdit* codigo_postal() const { return cp_; }
    QLabel* estado() const { return estado_; }
    QLabel* linea_total() const { return total_; }
    QPushButton* boton_timbrar() const { return timbrar_; }
    QLabel* datos_timbre() const { return datos_timbre_; }

    void reject() override;

protected:
    void closeEvent(QCloseEvent* evento) override;

private:
    struct Timbrado;
    void armar_timbrada(QVBoxLayout* cuerpo, const FacturaCfdi& factura);
    void armar_formulario(QVBoxLayout* cuerpo);
    void terminar(const Timbrado& t, const cfdi::Receptor& receptor);
    void restaurar_boton();
    std::optional<QString> usuario() const;

    Database& db_;
    qint64 venta_id_;
    std::function<QString()> empleado_getter_;
    std::optional<Venta> venta_;
    std::vector<VentaDetalle> detalle_;
    std::optional<Cliente> cliente_;
    bool en_curso_ = false;

    QLineEdit* rfc_ = nullptr;
    QLineEdit* nombre_ = nullptr;
    QComboBox* regimen_ = nullptr;
    QComboBox* uso_ = nullptr;
    QLineEdit* cp_ = nullptr;
    QLabel* estado_ = nullptr;
    QLabel* total_ = nullptr;
    QPushButton* timbrar_ = nullptr;
    QLabel* datos_timbre_ = nullptr;
};
