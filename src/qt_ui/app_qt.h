#pragma once
// The process: takes the lock, opens the database and brings the system up
// until the event loop runs.
namespace app_qt {

inline constexpr int SALIDA_YA_ABIERTO = 1;
inline constexpr int SALIDA_BASE_INUTILIZABLE = 2;

int main(int argc, char** argv);

}  // namespace app_qt
