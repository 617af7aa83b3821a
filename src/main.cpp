/*
 * Hands the process arguments to app_qt::main and returns its exit code.
 */
#include "qt_ui/aplicacion/app_qt.h"

int main(int argc, char** argv) { return app_qt::main(argc, argv); }
