#pragma once
// The sample catalogue a new shop starts with: products with their sizes and
// flavours, suppliers, customers and services of a pastry shop. Plain data;
// `Database::cargar_bd_ejemplo` stores it, every row marked as sample data.
#include <QString>
#include <optional>
#include <vector>

struct VarianteEjemplo {
    std::optional<QString> tamano;
    std::optional<QString> sabor;
    QString codigo;
    int stock = 0;
    int stock_minimo = 0;
};

struct ProductoEjemplo {
    QString nombre;
    QString descripcion;
    QString categoria;
    QString tipo_producto;
    double precio_costo = 0;
    double precio_venta = 0;
    QString proveedor_nombre;  // one of PROVEEDORES_EJEMPLO
    std::vector<VarianteEjemplo> variantes;
};

struct ProveedorEjemplo {
    QString nombre;
    QString contacto;
    QString telefono;
    QString correo;
    QString direccion;
    QString notas;
};

struct ClienteEjemplo {
    QString nombre;
    QString telefono;
    QString correo;
    QString direccion;
    int descuento = 0;
};

struct ServicioEjemplo {
    QString nombre;
    double costo = 0;
};

extern const std::vector<ProductoEjemplo> PRODUCTOS_EJEMPLO;
extern const std::vector<ProveedorEjemplo> PROVEEDORES_EJEMPLO;
extern const std::vector<ClienteEjemplo> CLIENTES_EJEMPLO;
extern const std::vector<ServicioEjemplo> SERVICIOS_EJEMPLO;
