// The sales and balance report with the profit chart.
#include "reportes/reporte.h"
