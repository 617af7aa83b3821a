/*
 * Lists the system's printers, finds the default one and prints an image as a single page. On
 * Windows it calls the spooler and GDI through functions looked up at run time, with PowerShell as
 * second source for the list; elsewhere it runs `lpstat` and `lp` and reads their answers. The
 * public functions choose the platform's branch and, for listing and printing, turn exceptions
 * into a reason or a failed Resultado. The last reason and the time limits are process-wide state
 * behind one mutex, so a detection's reason has to be read before another detection starts.
 */
#include "venta/impresora.h"

#include <QBuffer>
#include <QDir>
#include <QMutex>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <algorithm>
#include <type_traits>

#ifdef _WIN32
#include <windows.h>
#include <winspool.h>
#endif

namespace {

// Guards both `motivo` and `esperas`. It is held only while they are copied or assigned, so a slow
// command does not block the other threads.
QMutex candado;
QString motivo;  // of the last detection
EsperasImpresion esperas;

// Hands out a copy, so a command already running keeps the limits it started with when
// fijar_esperas_impresion changes them.
EsperasImpresion esperas_actuales() {
    QMutexLocker l(&candado);
    return esperas;
}

void fijar_motivo(const QString& texto) {
    QMutexLocker l(&candado);
    motivo = texto;
}

// One run of a command with an argument list (never through a shell).
struct Salida {
    // Terminado means that the process ended by itself, whatever its exit code. Falta covers both
    // a command that is not on the path and one that could not be started.
    enum class Estado { Terminado, Falta, TiempoAgotado, Error };
    Estado estado = Estado::Error;
    // Meaningful only with Terminado; in the other states it stays at -1.
    int codigo = -1;
    QString normal;
    QString errores;
    QString error;  // why it did not finish normally
};

// Looks the command up, starts it, waits, and reads both outputs once it has ended. The limit
// applies separately to starting and to finishing, so the worst case is about twice `espera` plus
// the 2 s given to a killed process.
Salida ejecutar(const QString& programa, const QStringList& argumentos, std::chrono::milliseconds espera,
                bool sin_consola = false) {
    Salida s;
    // Looking the path up first gives a missing command its own message instead of a general start
    // error.
    const QString ruta = QStandardPaths::findExecutable(programa);
    if (ruta.isEmpty()) {
        s.estado = Salida::Estado::Falta;
        s.error = QStringLiteral("no se encontró el comando %1").arg(programa);
        return s;
    }
    QProcess proceso;
    QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
    // The spooler's commands answer in the user's language; ours are read in C.
    entorno.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    proceso.setProcessEnvironment(entorno);
    // With the null device as input, a command that asks something reads end of file instead of
    // waiting for an answer until the limit.
    proceso.setStandardInputFile(QProcess::nullDevice());
#ifdef _WIN32
    // Keeps a console window from flashing up over the program while PowerShell runs.
    if (sin_consola)
        proceso.setCreateProcessArgumentsModifier(
            [](QProcess::CreateProcessArguments* a) { a->flags |= CREATE_NO_WINDOW; });
#else
    Q_UNUSED(sin_consola);
#endif
    proceso.start(ruta, argumentos);
    if (!proceso.waitForStarted(int(espera.count()))) {
        s.estado = proceso.error() == QProcess::FailedToStart ? Salida::Estado::Falta : Salida::Estado::Error;
        s.error = proceso.errorString();
        return s;
    }
    if (!proceso.waitForFinished(int(espera.count()))) {
        // A killed process still has to be collected; the short second wait does that before
        // `proceso` is destroyed.
        proceso.kill();
        proceso.waitForFinished(2000);
        s.estado = Salida::Estado::TiempoAgotado;
        // Dividing by 1000.0 keeps the fraction: a limit of 1500 ms reads as 1.5 s.
        s.error = QStringLiteral("%1 no respondió en %2 s").arg(programa).arg(espera.count() / 1000.0);
        return s;
    }
    s.normal = QString::fromUtf8(proceso.readAllStandardOutput());
    s.errores = QString::fromUtf8(proceso.readAllStandardError());
    if (proceso.exitStatus() == QProcess::CrashExit) {
        s.estado = Salida::Estado::Error;
        s.error = QStringLiteral("%1 terminó de forma anormal").arg(programa);
        return s;
    }
    s.estado = Salida::Estado::Terminado;
    // A non-zero code is not an error at this level. imprimir_cups looks at it to tell a rejected
    // job from an accepted one.
    s.codigo = proceso.exitCode();
    return s;
}

#ifdef _WIN32
// ---- Windows: spooler and GDI, loaded at run time so that a missing piece is a message, not a crash ----

using EnumPrintersW_t = BOOL(WINAPI*)(DWORD, LPWSTR, DWORD, LPBYTE, DWORD, LPDWORD, LPDWORD);
using GetDefaultPrinterW_t = BOOL(WINAPI*)(LPWSTR, LPDWORD);
using CreateDCW_t = HDC(WINAPI*)(LPCWSTR, LPCWSTR, LPCWSTR, const DEVMODEW*);
using GetDeviceCaps_t = int(WINAPI*)(HDC, int);
using StartDocW_t = int(WINAPI*)(HDC, const DOCINFOW*);
using StartPage_t = int(WINAPI*)(HDC);
using EndPage_t = int(WINAPI*)(HDC);
using EndDoc_t = int(WINAPI*)(HDC);
using AbortDoc_t = int(WINAPI*)(HDC);
using DeleteDC_t = BOOL(WINAPI*)(HDC);
using StretchDIBits_t = int(WINAPI*)(HDC, int, int, int, int, int, int, int, int, const void*, const BITMAPINFO*,
                                     UINT, DWORD);

// Asks Windows for the message of an error code. The system allocates the buffer, so it must be
// released with LocalFree; a code without a message becomes "código N".
QString texto_error_windows(DWORD codigo) {
    wchar_t* buffer = nullptr;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, codigo, 0, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
    // System messages end in a line break, which trimming removes so that the text can sit inside
    // a sentence.
    QString t = n && buffer ? QString::fromWCharArray(buffer, int(n)).trimmed() : QString();
    if (buffer) LocalFree(buffer);
    return t.isEmpty() ? QStringLiteral("código %1").arg(codigo) : t;
}

// Owns the two libraries and the functions found in them. The pointers are valid only while the
// object lives, and they may be used only after checking that `error` is empty.
struct Spooler {
    HMODULE winspool = nullptr;
    HMODULE gdi = nullptr;
    EnumPrintersW_t EnumPrintersW_ = nullptr;
    GetDefaultPrinterW_t GetDefaultPrinterW_ = nullptr;
    CreateDCW_t CreateDCW_ = nullptr;
    GetDeviceCaps_t GetDeviceCaps_ = nullptr;
    StartDocW_t StartDocW_ = nullptr;
    StartPage_t StartPage_ = nullptr;
    EndPage_t EndPage_ = nullptr;
    EndDoc_t EndDoc_ = nullptr;
    AbortDoc_t AbortDoc_ = nullptr;
    DeleteDC_t DeleteDC_ = nullptr;
    StretchDIBits_t StretchDIBits_ = nullptr;
    QString error;  // empty when everything loaded

    Spooler() {
        winspool = LoadLibraryW(L"winspool.drv");
        gdi = LoadLibraryW(L"gdi32.dll");
        if (!winspool || !gdi) {
            error = texto_error_windows(GetLastError());
            return;
        }
        // Takes the pointer type from the destination itself, so each function keeps its own
        // signature. Only the first missing name is kept in `error`, and the lookup goes on with
        // the rest.
        auto f = [this](HMODULE m, const char* nombre, auto& destino) {
            destino = reinterpret_cast<std::remove_reference_t<decltype(destino)>>(
                reinterpret_cast<void*>(GetProcAddress(m, nombre)));
            if (!destino && error.isEmpty()) error = QStringLiteral("falta la función %1").arg(QLatin1String(nombre));
        };
        f(winspool, "EnumPrintersW", EnumPrintersW_);
        f(winspool, "GetDefaultPrinterW", GetDefaultPrinterW_);
        f(gdi, "CreateDCW", CreateDCW_);
        f(gdi, "GetDeviceCaps", GetDeviceCaps_);
        f(gdi, "StartDocW", StartDocW_);
        f(gdi, "StartPage", StartPage_);
        f(gdi, "EndPage", EndPage_);
        f(gdi, "EndDoc", EndDoc_);
        f(gdi, "AbortDoc", AbortDoc_);
        f(gdi, "DeleteDC", DeleteDC_);
        f(gdi, "StretchDIBits", StretchDIBits_);
    }
    ~Spooler() {
        if (winspool) FreeLibrary(winspool);
        if (gdi) FreeLibrary(gdi);
    }
};

// The spooler's list; no value (and `fallo` set) when the call itself failed.
std::optional<QStringList> enumerar_spooler(QString& fallo) {
    Spooler s;
    if (!s.error.isEmpty()) {
        fallo = QStringLiteral("Carga: ") + s.error;
        return std::nullopt;
    }
    const DWORD banderas = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;
    DWORD necesarios = 0, devueltos = 0;
    // The first call passes no buffer and serves only to learn the size in bytes, so its result is
    // ignored.
    s.EnumPrintersW_(banderas, nullptr, 1, nullptr, 0, &necesarios, &devueltos);
    // At least one byte, so that the second call gets a real pointer even when there are no
    // printers to list.
    std::vector<BYTE> buffer(std::max<DWORD>(necesarios, 1));
    if (!s.EnumPrintersW_(banderas, nullptr, 1, buffer.data(), DWORD(buffer.size()), &necesarios, &devueltos)) {
        const DWORD codigo = GetLastError();
        fallo = QStringLiteral("WinError %1: %2").arg(codigo).arg(texto_error_windows(codigo));
        return std::nullopt;
    }
    QStringList nombres;
    // The records stand at the start of the buffer and their names point to text further on in it,
    // so the names are copied into QStrings before the buffer goes.
    const auto* info = reinterpret_cast<const PRINTER_INFO_1W*>(buffer.data());
    for (DWORD i = 0; i < devueltos; ++i) {
        const QString n = info[i].pName ? QString::fromWCharArray(info[i].pName).trimmed() : QString();
        if (!n.isEmpty()) nombres << n;
    }
    return nombres;
}

// Asks the spooler first and PowerShell only when that call failed. Reasons are recorded here for
// PowerShell's outcomes, since a spooler failure alone still leaves a second chance.
QStringList detectar_windows() {
    QString fallo_spooler;
    // This tests whether there is an answer, not whether it holds names: an empty list from the
    // spooler is returned as it is and PowerShell is not started.
    if (auto nombres = enumerar_spooler(fallo_spooler)) return *nombres;

    const Salida ps = ejecutar(QStringLiteral("powershell"),
                               {QStringLiteral("-NoProfile"), QStringLiteral("-Command"),
                                QStringLiteral("Get-Printer | Select-Object -ExpandProperty Name")},
                               esperas_actuales().powershell, true);
    if (ps.estado == Salida::Estado::Terminado) {
        QStringList nombres;
        for (const QString& l : ps.normal.split(QLatin1Char('\n'))) {
            // Lines arrive ending in CR LF; the split takes the LF and the trim removes the CR,
            // which would otherwise become part of the printer's name.
            const QString n = l.trimmed();
            if (!n.isEmpty()) nombres << n;
        }
        if (!nombres.isEmpty()) return nombres;
        fijar_motivo(QStringLiteral(
            "Windows no reportó ninguna impresora. Si tienes una conectada, revisa que esté instalada en "
            "Configuración → Impresoras y escáneres, y que el servicio «Cola de impresión» esté encendido."));
        return {};
    }
    if (ps.estado == Salida::Estado::TiempoAgotado) {
        fijar_motivo(QStringLiteral(
            "Windows tardó demasiado en contestar. Casi siempre es una impresora de red apagada o desconectada "
            "que dejó su cola colgada: quítala de Windows y vuelve a intentar."));
        return {};
    }
    // Both texts go in one `arg` call, so a percent mark inside the first message is not taken for
    // a placeholder of the second.
    fijar_motivo(QStringLiteral("No se pudo consultar la lista de impresoras (%1 / %2).").arg(fallo_spooler, ps.error));
    return {};
}

std::optional<QString> predeterminada_windows() {
    Spooler s;
    if (!s.error.isEmpty()) return std::nullopt;
    DWORD n = 0;
    // Called without a buffer it only reports the length in characters, terminator included. With
    // no default printer `n` stays at 0.
    s.GetDefaultPrinterW_(nullptr, &n);
    if (n == 0) return std::nullopt;
    std::vector<wchar_t> nombre(n);
    if (!s.GetDefaultPrinterW_(nombre.data(), &n)) return std::nullopt;
    const QString t = QString::fromWCharArray(nombre.data()).trimmed();
    return t.isEmpty() ? std::nullopt : std::optional<QString>(t);
}

// Prints through a device context in the order GDI requires: StartDoc, StartPage, the bitmap,
// EndPage, EndDoc. A failure between StartDoc and EndDoc cancels the job with AbortDoc, so that no
// half-made document stays in the queue.
Resultado imprimir_windows(const QImage& imagen, const std::optional<QString>& nombre) {
    Spooler s;
    if (!s.error.isEmpty())
        return Resultado::fallo(QStringLiteral("No se pudo cargar el componente de impresión: %1. "
                                               "Pide soporte técnico con este mensaje.")
                                    .arg(s.error));
    const std::optional<QString> impresora = nombre ? nombre : predeterminada_windows();
    if (!impresora)
        return Resultado::fallo(QStringLiteral("Error al imprimir: Windows no tiene una impresora predeterminada."));

    const std::wstring w = impresora->toStdWString();
    HDC dc = s.CreateDCW_(L"WINSPOOL", w.c_str(), nullptr, nullptr);
    if (!dc) return Resultado::fallo(QStringLiteral("Error al imprimir: ") + texto_error_windows(GetLastError()));
    // Deletes the device context on each way out. It is declared after `s` and therefore destroyed
    // before it, while gdi32 is still loaded.
    struct Liberar {
        Spooler& s;
        HDC dc;
        ~Liberar() { s.DeleteDC_(dc); }
    } liberar{s, dc};

    // Four bytes per pixel give rows without padding, the layout that the 32-bit header below
    // announces.
    const QImage rgb = imagen.convertToFormat(QImage::Format_RGB32);
    const int ancho_pag = s.GetDeviceCaps_(dc, HORZRES);
    const int alto_pag = s.GetDeviceCaps_(dc, VERTRES);
    // The smaller ratio makes the whole image fit and keeps its proportions. An image of 384x800
    // on a page of 576x2000 gives 1.5 and 2.5, so it is printed at 576x1200.
    const double escala = std::min(double(ancho_pag) / rgb.width(), double(alto_pag) / rgb.height());
    // A very long or very wide image could truncate to 0 on its short side; one pixel is the
    // minimum.
    const int ancho = std::max(1, int(rgb.width() * escala));
    const int alto = std::max(1, int(rgb.height() * escala));

    DOCINFOW doc{};
    doc.cbSize = sizeof doc;
    doc.lpszDocName = L"Ticket";
    auto error = [&](const char* paso) {
        return Resultado::fallo(QStringLiteral("Error al imprimir: %1 (%2)")
                                    .arg(texto_error_windows(GetLastError()), QLatin1String(paso)));
    };
    // The result is a job number, positive on success. Nothing has been opened yet at this point,
    // so there is nothing to abort.
    if (s.StartDocW_(dc, &doc) <= 0) return error("StartDoc");
    if (s.StartPage_(dc) <= 0) {
        s.AbortDoc_(dc);
        return error("StartPage");
    }
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = rgb.width();
    bmi.bmiHeader.biHeight = -rgb.height();  // top-down rows, as the image holds them
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    bmi.bmiHeader.biCompression = BI_RGB;
    // One contiguous block of rows: the bitmap call expects no padding beyond 4-byte alignment.
    if (s.StretchDIBits_(dc, 0, 0, ancho, alto, 0, 0, rgb.width(), rgb.height(), rgb.constBits(), &bmi,
                         DIB_RGB_COLORS, SRCCOPY) == int(GDI_ERROR)) {
        s.AbortDoc_(dc);
        return error("StretchDIBits");
    }
    if (s.EndPage_(dc) <= 0) {
        s.AbortDoc_(dc);
        return error("EndPage");
    }
    if (s.EndDoc_(dc) <= 0) return error("EndDoc");
    // The job has been handed to the spooler; this does not tell that the paper has come out.
    return Resultado::bien(MENSAJE_TICKET_ENVIADO);
}

#else
// ---- CUPS ----

QStringList detectar_cups() {
    // `lpstat -p` prints one entry for each printer, beginning with the word "printer" and its
    // name.
    const Salida s = ejecutar(QStringLiteral("lpstat"), {QStringLiteral("-p")}, esperas_actuales().consulta);
    if (s.estado != Salida::Estado::Terminado) {
        fijar_motivo(QStringLiteral("No se pudo consultar el sistema de impresión (%1).").arg(s.error));
        return {};
    }
    QStringList nombres;
    for (const QString& linea : s.normal.split(QLatin1Char('\n'))) {
        const QStringList palabras = linea.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        // "printer Caja is idle." gives "Caja". Lines that begin with another word, such as a
        // continuation with the printer's state, are skipped.
        if (palabras.size() >= 2 && palabras[0] == QLatin1String("printer")) nombres << palabras[1];
    }
    return nombres;
}

std::optional<QString> predeterminada_cups() {
    const Salida s = ejecutar(QStringLiteral("lpstat"), {QStringLiteral("-d")}, esperas_actuales().consulta);
    if (s.estado != Salida::Estado::Terminado) return std::nullopt;
    // The English wording can be relied on because ejecutar sets LC_ALL to C. When there is no
    // default, the answer starts with "no system default", which does not match.
    static const QString prefijo = QStringLiteral("system default destination:");
    for (const QString& linea : s.normal.split(QLatin1Char('\n'))) {
        const QString l = linea.trimmed();
        if (l.startsWith(prefijo)) {
            const QString nombre = l.mid(prefijo.size()).trimmed();
            if (!nombre.isEmpty()) return nombre;
        }
    }
    return std::nullopt;
}

// Writes the image to a temporary PNG and passes it to `lp`. The command hands the file's contents
// to the CUPS scheduler before it ends, so the file may be removed on return.
Resultado imprimir_cups(const QImage& imagen, const std::optional<QString>& nombre) {
    QTemporaryFile archivo(QDir::tempPath() + QStringLiteral("/dorvena_ticket_XXXXXX.png"));
    if (!archivo.open()) return Resultado::fallo(QStringLiteral("Error al imprimir: ") + archivo.errorString());
    if (!imagen.save(&archivo, "PNG"))
        return Resultado::fallo(QStringLiteral("Error al imprimir: no se pudo preparar la imagen."));
    archivo.close();  // the file stays until `archivo` goes, whatever happens below

    QStringList argumentos;
    // Without `-d`, `lp` chooses the default destination itself.
    if (nombre) argumentos << QStringLiteral("-d") << *nombre;
    // One page holding the whole image, scaled to the printable area, upright:
    // left alone, the image filters turn a ticket wider than tall on its side.
    argumentos << QStringLiteral("-t") << QStringLiteral("Ticket") << QStringLiteral("-o") << QStringLiteral("fit-to-page")
               << QStringLiteral("-o") << QStringLiteral("orientation-requested=3") << archivo.fileName();
    const Salida s = ejecutar(QStringLiteral("lp"), argumentos, esperas_actuales().impresion);
    // Only Terminado goes on to the exit code; the other states each return their own sentence.
    switch (s.estado) {
    case Salida::Estado::Falta:
        return Resultado::fallo(QStringLiteral("Este sistema no tiene un comando de impresión de imágenes disponible."));
    case Salida::Estado::TiempoAgotado:
        return Resultado::fallo(QStringLiteral("La impresora tardó demasiado en responder."));
    case Salida::Estado::Error:
        return Resultado::fallo(QStringLiteral("Error al imprimir: ") + s.error);
    case Salida::Estado::Terminado:
        break;
    }
    if (s.codigo != 0) {
        QString mensaje = s.errores.trimmed();
        // The command's error output comes first, then its normal output, and our sentence only
        // when both are blank.
        if (mensaje.isEmpty()) mensaje = s.normal.trimmed();
        if (mensaje.isEmpty()) mensaje = QStringLiteral("No se pudo enviar a la impresora seleccionada.");
        return Resultado::fallo(mensaje);
    }
    return Resultado::bien(MENSAJE_TICKET_ENVIADO);
}
#endif

}  // namespace

QStringList detectar_impresoras_sistema() {
    // Cleared first, so that the reason of an earlier failure is not taken for that of this
    // detection.
    fijar_motivo(QString());
    try {
#ifdef _WIN32
        return detectar_windows();
#else
        return detectar_cups();
#endif
    } catch (const std::exception& e) {
        fijar_motivo(QStringLiteral("No se pudo consultar el sistema de impresión (%1).").arg(QString::fromUtf8(e.what())));
        return {};
    }
}

QString motivo_de_no_detectar() {
    QMutexLocker l(&candado);
    return motivo;
}

// Leaves `motivo` untouched: a missing default printer is reported only as no value.
std::optional<QString> impresora_predeterminada_sistema() {
#ifdef _WIN32
    return predeterminada_windows();
#else
    return predeterminada_cups();
#endif
}

// An entry marked as default but without `nombre_sistema` is passed over and the search goes on. A
// blank name is returned as it is; imprimir_imagen later reads it as the default printer.
std::optional<QString> impresora_para_imprimir(const std::vector<ImpresoraConfigurada>& registradas) {
    for (const ImpresoraConfigurada& i : registradas)
        if (i.contiene("predeterminada") && i.booleano("predeterminada") && i.contiene("nombre_sistema"))
            return i.texto("nombre_sistema");
    return std::nullopt;
}

Resultado imprimir_imagen(const QImage& imagen, const std::optional<QString>& nombre_impresora) {
    // Besides giving a clear message, this keeps the scale computation of imprimir_windows from
    // dividing by zero.
    if (imagen.isNull() || imagen.width() <= 0 || imagen.height() <= 0)
        return Resultado::fallo(QStringLiteral("Error al imprimir: no hay imagen que imprimir."));
    // An empty name means the same as none: the system's default printer.
    std::optional<QString> nombre = nombre_impresora;
    if (nombre && nombre->trimmed().isEmpty()) nombre.reset();
    try {
#ifdef _WIN32
        return imprimir_windows(imagen, nombre);
#else
        return imprimir_cups(imagen, nombre);
#endif
    } catch (const std::exception& e) {
        return Resultado::fallo(QStringLiteral("Error al imprimir: ") + QString::fromUtf8(e.what()));
    }
}

// Takes effect for commands started afterwards. On Windows only the PowerShell limit is used.
void fijar_esperas_impresion(const EsperasImpresion& nuevas) {
    QMutexLocker l(&candado);
    esperas = nuevas;
}
