/*
 * Supplies the text and the equipment score behind a set of informational pages. One half is fixed
 * content: cards and a presentation built once and handed out by const reference. The other half
 * rates the computer in two steps, first collecting measurements into a Hechos, then turning that
 * Hechos into scored parts, a total and a sentence. The scoring step reads nothing but its
 * argument, so a given set of facts gets the same result on each run, and measurements that failed
 * travel as empty values instead of errors. The parts' maximums add up to 100, the scale on which
 * the verdict's cut-offs are written.
 */
#include "reportes/contenido_ver.h"

#include "base/equipo.h"
#include "base/rutas.h"

#include <cstdio>

namespace contenido_ver {

// The tips, in the order the vector holds them. Each card is filled by position: title, short key,
// body text. All three are strings, so two swapped by mistake would still compile. The key repeats
// across cards (two of them use "correo"), so it cannot serve as a unique identifier. Several
// texts quote menu paths and page names word for word, and one promises a mark from 0 to 100, so
// renaming a menu entry or changing the weights in diagnosticar means updating the text here too.
const std::vector<Tarjeta>& CONSEJOS_SISTEMA() {
    // Being a function-local static, the vector is built on the first call and only once, even if
    // two threads arrive together; later calls just return the reference. The bodies are adjacent
    // literals that the compiler joins with nothing in between, so the space between two words
    // must sit inside the quotes at the end of a fragment.
    static const std::vector<Tarjeta> t = {
        {QStringLiteral("Busca productos sin tocar el mouse"), QStringLiteral("ventas"),
         QStringLiteral("Al entrar a la Caja, el cursor ya está en el campo de búsqueda. Escanea el código de barras o "
                        "escribe parte del nombre y el producto aparece al instante; con Enter lo agregas al carrito.")},
        {QStringLiteral("Deja una venta a medias y retómala después"), QStringLiteral("espera"),
         QStringLiteral("Si un cliente se acuerda de algo más o tiene que ir por su cartera, no canceles la venta: "
                        "ponla en espera y atiende al siguiente. Puedes tener varias ventas en espera al mismo tiempo y "
                        "retomar cualquiera cuando el cliente vuelva.")},
        {QStringLiteral("Personaliza tus atajos de teclado"), QStringLiteral("atajos"),
         QStringLiteral("Asigna las teclas F1 a F12 a las pantallas que más usas. Los atajos funcionan desde cualquier "
                        "parte del sistema, así que cambias de pantalla sin soltar el teclado.")},
        {QStringLiteral("Revisa las alertas de inventario seguido"), QStringLiteral("alertas"),
         QStringLiteral("La página de Reportes te muestra la lista de productos con stock bajo. Revísala cada semana "
                        "para pedir a tiempo y no quedarte sin lo que más se vende.")},
        {QStringLiteral("Abre y cierra el turno de caja siempre"), QStringLiteral("caja"),
         QStringLiteral("El monto de apertura y el corte de caja son los que hacen que cuadren las ventas en efectivo. "
                        "Cada quien abre y cierra su propio turno: nunca trabajes en el turno de otra persona.")},
        {QStringLiteral("Haz respaldos de la base de datos seguido"), QStringLiteral("respaldo"),
         QStringLiteral("Exporta de vez en cuando una copia completa de la base de datos y guárdala fuera de esta "
                        "computadora, en una memoria USB o en la nube. Si al equipo le pasa algo, tu información sigue a "
                        "salvo.")},
        {QStringLiteral("Ajusta qué puede hacer cada cajero"), QStringLiteral("permisos"),
         QStringLiteral("En los permisos de cajero decides quién puede agregar productos, cambiar precios, eliminar "
                        "productos o clientes, ver los reportes y manejar promociones. Da solo los permisos que cada "
                        "puesto necesita.")},
        {QStringLiteral("El sistema se ve como tú quieras"), QStringLiteral("estilo"),
         QStringLiteral("En la apariencia eliges el color del sistema, el tema claro u oscuro, la letra, el color de "
                        "las tablas y el de la Caja. Ajusta todo a tu gusto y al de tu equipo de trabajo.")},
        {QStringLiteral("Configura el ticket antes de imprimir"), QStringLiteral("impresion"),
         QStringLiteral("En la configuración del ticket eliges la letra, el tamaño, el logo y el ancho del papel, con "
                        "una vista previa en vivo. En Impresoras marcas cuál es la predeterminada para los tickets.")},
        {QStringLiteral("Practica con la BD de ejemplo, sin riesgo"), QStringLiteral("ejemplo"),
         QStringLiteral("El sistema trae productos, clientes, proveedores y servicios de ejemplo para que practiques. "
                        "Cuando estés listo, quítalos desde Configuración → BD → Eliminar BD-Ejemplo; lo que tú hayas "
                        "agregado o editado no se toca.")},
        {QStringLiteral("Envía tus reportes por correo o WhatsApp"), QStringLiteral("correo"),
         QStringLiteral("Desde la vista previa de cualquier reporte puedes enviarlo por correo o por WhatsApp. Configura "
                        "la cuenta de correo una sola vez y después solo eliges a quién mandarlo.")},
        {QStringLiteral("Guarda el correo de la tienda y ahórrate escribirlo cada vez"), QStringLiteral("correo"),
         QStringLiteral("Si anotas el correo de la tienda en la información del negocio, aparece como destinatario con "
                        "un solo clic cada vez que envías un reporte.")},
        {QStringLiteral("Optimiza y limpia tu sistema de vez en cuando"), QStringLiteral("destello"),
         QStringLiteral("En Depurar sistema puedes compactar la base de datos y borrar respaldos, tickets y reportes "
                        "viejos que ya no necesitas. El sistema queda más ligero y ocupa menos espacio.")},
        {QStringLiteral("Busca productos por nombre, no solo por código"), QStringLiteral("ventas"),
         QStringLiteral("Al editar un producto puedes buscarlo escribiendo su nombre: aparece una lista desplegable con "
                        "las coincidencias y eliges el que quieres.")},
        {QStringLiteral("Elige un proveedor en Compras y ve sus productos al instante"), QStringLiteral("ejemplo"),
         QStringLiteral("En la página de Compras, al elegir un proveedor se llena la lista con los productos que te "
                        "surte, listos para capturar la compra.")},
        {QStringLiteral("Revisa si tu equipo cumple los requisitos"), QStringLiteral("monitor"),
         QStringLiteral("En Ver → Compatibilidad con el sistema el programa mide esta computadora y le da una "
                        "calificación de 0 a 100, con el detalle de lo que cumple y lo que no.")},
        {QStringLiteral("Levanta pedidos por encargo con su anticipo"), QStringLiteral("espera"),
         QStringLiteral("Para un pastel por encargo elige Pedido especial al cobrar: anota la fecha y hora de entrega, "
                        "las instrucciones y el anticipo. Lo que falta queda como saldo pendiente del pedido.")},
        {QStringLiteral("El pedido avanza de estado hasta que se entrega"), QStringLiteral("alertas"),
         QStringLiteral("Un pedido pasa de Pendiente a Listo para entregar y después a Entregado. Un pedido que todavía "
                        "debe no se puede entregar hasta que se liquide, y lo mismo vale desde el teléfono.")},
        {QStringLiteral("Un mismo pastel, en varios tamaños y sabores"), QStringLiteral("ventas"),
         QStringLiteral("Cada producto puede tener tamaños y sabores, cada uno con su propio código de barras, su stock "
                        "y, si quieres, su propio precio.")},
        {QStringLiteral("Ve quién te debe y cuánto, de todos los pedidos juntos"), QStringLiteral("caja"),
         QStringLiteral("El historial de abonos reúne los pagos de todos los pedidos, con lo que ya se cobró y lo que "
                        "todavía se debe.")},
        {QStringLiteral("Una promoción puede ser de un producto, de una categoría o de todo"), QStringLiteral("destello"),
         QStringLiteral("Las promociones pueden aplicar a un producto, a una categoría o a toda la tienda, como 2x1, 3x2, "
                        "porcentaje o precio especial. Nunca se suman: el cliente siempre recibe la que más le "
                        "conviene.")},
        {QStringLiteral("Ponle vencimiento a las promociones de temporada"), QStringLiteral("espera"),
         QStringLiteral("Al crear una promoción puedes darle una duración en días. Al terminar deja de aplicarse sola y "
                        "no tienes que acordarte de quitarla.")},
        {QStringLiteral("Mira cómo van tus ganancias día por día"), QStringLiteral("monitor"),
         QStringLiteral("El reporte de ventas y balance trae una gráfica con la ganancia de cada día del periodo. Los "
                        "días que no abriste aparecen en cero.")},
        {QStringLiteral("Tu logo sale en todos los reportes"), QStringLiteral("estilo"),
         QStringLiteral("El logo de tu negocio aparece en el ticket y en el encabezado de cada reporte. Cámbialo cuando "
                        "quieras desde Configuración → Mi Sistema → Cambiar logo.")},
        {QStringLiteral("Factura una venta desde el historial"), QStringLiteral("impresion"),
         QStringLiteral("Desde el historial de ventas puedes timbrar el CFDI de una venta. Una venta que ya se facturó "
                        "no se vuelve a timbrar.")},
        {QStringLiteral("Da de alta un proveedor sin perder la captura"), QStringLiteral("ejemplo"),
         QStringLiteral("Si al capturar un producto el proveedor todavía no existe, créalo desde la lista desplegable del "
                        "formulario: vuelves al producto con todo lo que ya habías escrito.")},
        {QStringLiteral("Devuelve piezas sin descuadrar el inventario"), QStringLiteral("respaldo"),
         QStringLiteral("Las devoluciones regresan las piezas al stock y dejan registrado el movimiento, así el "
                        "inventario y la caja siguen cuadrando.")},
        {QStringLiteral("El sistema solo se abre una vez a la vez"), QStringLiteral("permisos"),
         QStringLiteral("Un mismo archivo de base de datos solo puede estar abierto en un programa a la vez, aunque la "
                        "carpeta esté compartida en red. Así nunca se mezclan dos cajas sobre los mismos datos.")},
        {QStringLiteral("Arma la lista de lo que hay que pedir"), QStringLiteral("alertas"),
         QStringLiteral("Las listas de compras te sugieren lo que está bajo de stock. Puedes imprimirlas, mandarlas por "
                        "WhatsApp al proveedor y convertirlas en una compra en un solo paso.")},
        {QStringLiteral("Cobra con tu terminal física sin salir del sistema"), QStringLiteral("caja"),
         QStringLiteral("Con una terminal Mercado Pago Point o Stripe configurada, al cobrar con tarjeta el sistema le "
                        "manda el monto a la terminal y espera a que el cliente pague.")},
        {QStringLiteral("Dorvena Móvil: el inventario en el teléfono"), QStringLiteral("monitor"),
         QStringLiteral("Vincula la app Dorvena Móvil con el código QR de la página del mismo nombre. Desde el teléfono "
                        "puedes dar entradas de stock y dar de alta o corregir productos.")},
        {QStringLiteral("La app también cobra, y el cliente se lleva su comprobante"), QStringLiteral("caja"),
         QStringLiteral("Las ventas hechas en el teléfono llegan a la computadora con su comprobante. Si no hay un turno "
                        "de caja abierto, esperan en el teléfono hasta que se abra uno.")},
        {QStringLiteral("Sin WiFi, el teléfono sigue trabajando"), QStringLiteral("espera"),
         QStringLiteral("Lo que captures en el teléfono sin red se guarda y llega después, en cuanto vuelva la conexión. "
                        "Cada operación se aplica una sola vez, aunque se envíe de nuevo.")},
        {QStringLiteral("Los pedidos especiales, también en el teléfono"), QStringLiteral("alertas"),
         QStringLiteral("Desde la app puedes levantar pedidos especiales, registrar abonos y cambiar su estado, igual que "
                        "en la computadora.")},
        {QStringLiteral("El teléfono se abre con PIN, y lo que viaja va cifrado"), QStringLiteral("respaldo"),
         QStringLiteral("La app se abre con un PIN y todo lo que viaja entre el teléfono y la computadora va cifrado. Si "
                        "pierdes un teléfono, renueva la clave de vinculación y todos los teléfonos quedan "
                        "desvinculados.")},
    };
    // The reference stays valid until the program's static objects are destroyed, so a caller may
    // keep it without copying the list.
    return t;
}

// Same card layout and lifetime as CONSEJOS_SISTEMA, kept as a separate list for tax and payment
// terminal guidance. Keys repeat here as well: "caja" marks three of the cards. The opening card
// limits the system to internal control and sends tax matters to an accountant, so text added
// further down should not contradict it.
const std::vector<Tarjeta>& LINEAMIENTOS_SISTEMA() {
    static const std::vector<Tarjeta> t = {
        {QStringLiteral("Mi recomendación honesta"), QStringLiteral("permisos"),
         QStringLiteral("Usa el sistema para llevar el control interno de tu negocio: ventas, inventario, caja y "
                        "pedidos. Lo que toca a impuestos y a protección civil debe confirmarlo tu contador o un asesor, "
                        "que conoce tu caso y las reglas vigentes.")},
        {QStringLiteral("¿Qué es CFDI y por qué le aplica a tu negocio?"), QStringLiteral("caja"),
         QStringLiteral("El CFDI es la factura electrónica que el SAT reconoce. Los clientes que deducen sus compras te la "
                        "van a pedir. El sistema puede timbrarla desde el historial de ventas; un ticket por sí solo no "
                        "tiene validez fiscal.")},
        {QStringLiteral("Qué necesitas antes de poder implementarlo"), QStringLiteral("permisos"),
         QStringLiteral("Para facturar necesitas tu certificado de sello digital, una cuenta con un proveedor "
                        "autorizado de certificación y tu RFC con su régimen fiscal. Solo el dueño del negocio puede "
                        "tramitarlos ante el SAT.")},
        {QStringLiteral("Lo que el sistema sí puede hacer por ti"), QStringLiteral("destello"),
         QStringLiteral("Una vez que tengas eso, el sistema se encarga de la parte técnica: arma cada factura con los "
                        "datos de la venta, la timbra con tu proveedor y guarda su copia.")},
        {QStringLiteral("Cómo conseguir tu Access Token real de Mercado Pago"), QStringLiteral("caja"),
         QStringLiteral("Si la terminal responde que falta el valor de autorización, el token no es el correcto. En el "
                        "panel de desarrolladores de Mercado Pago, dentro de tu aplicación, están las credenciales: las "
                        "de prueba empiezan con la palabra de prueba y las de producción con la de producción. Copia el "
                        "Access Token de producción, pégalo en Configuración → Terminal de cobro y usa el botón de "
                        "probar.")},
        {QStringLiteral("Stripe Terminal: solo funciona con ciertos lectores"), QStringLiteral("caja"),
         QStringLiteral("Solo sirven los lectores inteligentes que se manejan desde el servidor; los lectores Bluetooth "
                        "necesitan la app móvil de Stripe y aquí no funcionan. La clave secreta está en el panel de "
                        "Stripe, en la sección de desarrolladores; con las claves de prueba puedes practicar. Crea una "
                        "ubicación y registra tu lector en ella, o uno simulado para hacer pruebas.")},
    };
    return t;
}

// A single record instead of a list, with the same build-once lifetime as the card lists.
const Nosotros& NOSOTROS() {
    // Filled by position: two strings, a braced group holding two paragraphs, then three more
    // strings. The inner braces keep the paragraphs together as one member; another paragraph goes
    // inside them, while a string added outside would shift the members that follow.
    static const Nosotros n{
        QStringLiteral("Nubra-Tesk"),
        QStringLiteral("Creadores de software"),
        {QStringLiteral("En Nubra-Tesk hacemos software de negocio para América Latina: sistemas pensados para los "
                        "comercios de todos los días, que resuelven lo que de verdad pasa en un mostrador. Este sistema "
                        "es uno de una serie que seguimos ampliando."),
         QStringLiteral("Cada uno de nuestros sistemas se prueba y se corrige antes de llegar a tus manos, para que "
                        "trabajes con tranquilidad desde el primer día.")},
        QStringLiteral("Nuestra misión"),
        QStringLiteral("Hacerlo mejor con cada sistema, con cada versión y con cada detalle."),
        QStringLiteral("Estamos convencidos de que este es el mejor sistema para lo que hace."),
    };
    return n;
}

// Turns a total into its sentence. The tests run from the highest cut-off down and the first match
// returns, so each one only needs a lower bound: 80 fails the test for 90 and stops at 75,
// "Bueno". Reordering them would let a low cut-off catch high totals. The bounds are inclusive, so
// 75 is "Bueno" and 74 is "Aceptable".
QString veredicto_de(int puntaje) {
    if (puntaje >= 90) return QStringLiteral("Excelente: este equipo supera los requisitos recomendados.");
    if (puntaje >= 75) return QStringLiteral("Bueno: este equipo cumple los requisitos recomendados.");
    if (puntaje >= 50) return QStringLiteral("Aceptable: cumple los mínimos, pero no todos los recomendados.");
    if (puntaje >= 25)
        return QStringLiteral("Limitado: no cumple varios requisitos mínimos; el programa puede ir lento o verse mal.");
    // Reached below 25. The totals from diagnosticar never fall under 20, because the operating
    // system part gives at least that much: Windows 10 with too little memory, disk and screen, at
    // a scale other than 100%, ends exactly there. At 100% scale the same machine gets 25 and
    // lands one step higher.
    return QStringLiteral("Este equipo no cumple los requisitos mínimos.");
}

namespace {
// One decimal for display only; the scoring compares the unrounded number. A memory of 7.96 GB is
// therefore printed as "8.0 GB" yet stays in the tier below 8.
QString decimal(double v) {
    char t[64];
    // snprintf never writes past the buffer and always ends the text with a zero, so an absurdly
    // large number is cut short instead of overrunning. The decimal separator is that of the C
    // locale in force.
    std::snprintf(t, sizeof t, "%.1f", v);
    return QString::fromLatin1(t);
}
// Shared by the three measurements that can be missing. Unlike the lists above it is built during
// static initialisation, not on first use, so diagnosticar should not be called from another
// file's static initialisers.
const QString NO_DETECTADO = QStringLiteral("No se pudo detectar");
}  // namespace

// Scores four parts, each with a name, a detail text, the points won and the maximum: system 35,
// memory 25, disk 15, screen 25. A fact that could not be measured gets the middle score instead
// of zero, so a failed reading neither sinks nor favours the machine. With all three optional
// facts missing the sum is 20 + 15 + 8 = 43, and a perfect screen raises it to 68, still
// "Aceptable". If a maximum changes, the others must be rebalanced to keep the total at 100, or
// the cut-offs in veredicto_de lose their meaning.
Diagnostico diagnosticar(const Hechos& h) {
    Diagnostico d;
    // The empty case has to come first, because the later branches dereference the value. Windows
    // 10 and 11 share the major version number 10, so the build tells them apart: 22631 gives
    // Windows 11 and 35 points, 19045 gives Windows 10 and 20. The "64 bits" is part of the fixed
    // text, not a measurement.
    if (!h.build_windows)
        d.partes.push_back({QStringLiteral("Sistema operativo"), NO_DETECTADO, 20, 35});
    else if (*h.build_windows >= 22000)
        d.partes.push_back({QStringLiteral("Sistema operativo"),
                            QStringLiteral("Windows 11 (build %1), 64 bits").arg(*h.build_windows), 35, 35});
    else
        d.partes.push_back({QStringLiteral("Sistema operativo"),
                            QStringLiteral("Windows 10 (build %1), 64 bits").arg(*h.build_windows), 20, 35});

    // Tiers with inclusive lower bounds: 8 GB or more earns 25, from 4 GB up 15, less than that 0.
    // The larger bound is tested first, since 16 also satisfies the test for 4. An unknown amount
    // scores like the 4 GB tier.
    if (!h.ram_gb)
        d.partes.push_back({QStringLiteral("Memoria RAM"), NO_DETECTADO, 15, 25});
    else
        d.partes.push_back({QStringLiteral("Memoria RAM"), decimal(*h.ram_gb) + QStringLiteral(" GB"),
                            *h.ram_gb >= 8 ? 25 : *h.ram_gb >= 4 ? 15 : 0, 25});

    // Same pattern with 1 GB for full points and 0.2 GB, about 205 MB, for 8. A disk measured as
    // completely full scores 0, whereas one that could not be measured scores 8; the empty
    // optional is what keeps the two cases apart.
    if (!h.disco_libre_gb)
        d.partes.push_back({QStringLiteral("Espacio en disco libre"), NO_DETECTADO, 8, 15});
    else
        d.partes.push_back({QStringLiteral("Espacio en disco libre"), decimal(*h.disco_libre_gb) + QStringLiteral(" GB libres"),
                            *h.disco_libre_gb >= 1 ? 15 : *h.disco_libre_gb >= 0.2 ? 8 : 0, 15});

    // Width and height must both reach the tier, so the weaker side decides: 1600 x 900 earns 12,
    // and a portrait 1080 x 1920 earns 0 because its width is below 1366.
    int pantalla = h.ancho >= 1920 && h.alto >= 1080 ? 20 : h.ancho >= 1366 && h.alto >= 768 ? 12 : 0;
    // The last 5 points need a scale of exactly 100 and are added whatever the resolution: 1366 x
    // 768 at 100% gives 12 + 5 = 17, while 1920 x 1080 at 125% stays at 20.
    if (h.escala == 100) pantalla += 5;
    // Each arg call fills the lowest-numbered marker left, so the calls must follow the order
    // width, height, scale. The percent sign after %3 has no digit behind it and stays as text,
    // giving for example "1920 x 1080 px, escala de Windows al 125%".
    d.partes.push_back({QStringLiteral("Pantalla"),
                        QStringLiteral("%1 x %2 px, escala de Windows al %3%").arg(h.ancho).arg(h.alto).arg(h.escala),
                        pantalla, 25});
    // Adds onto the value puntaje has in a fresh Diagnostico, so that starting value has to be
    // zero. It must run after the last part is pushed and before the verdict is chosen, since
    // veredicto_de reads the finished total.
    for (const Parte& p : d.partes) d.puntaje += p.puntos;
    d.veredicto = veredicto_de(d.puntaje);
    return d;
}

// Physical memory in units of 2^30 bytes, or nothing when the reading failed. With this unit
// 8589934592 bytes are exactly 8.0, but 8000000000 bytes are about 7.45 and fall below the 8 GB
// tier of diagnosticar.
std::optional<double> _ram_total_gb() {
    const auto bytes = equipo::memoria_total_bytes();
    if (!bytes) return std::nullopt;
    return static_cast<double>(*bytes) / 1073741824.0;
}

// Gathers the input for diagnosticar. The screen size and scale come from the caller, so this code
// needs no window or screen object; the rest is measured on each call, with nothing cached, so a
// new call sees the current free space.
Hechos hechos_del_equipo(int ancho, int alto, int escala) {
    Hechos h;
    h.build_windows = equipo::build_de_windows();
    h.ram_gb = _ram_total_gb();
    // Measures the free space available at the program's base directory, not a total over all the
    // drives. The condition asks whether there is a reading, not whether it is above zero, so 0
    // bytes free is stored as 0.0. Without a reading, disco_libre_gb is left untouched.
    if (const auto libre = equipo::espacio_libre_bytes(rutas::BASE_DIR()))
        h.disco_libre_gb = static_cast<double>(*libre) / 1073741824.0;
    h.ancho = ancho;
    h.alto = alto;
    h.escala = escala;
    return h;
}

}  // namespace contenido_ver
