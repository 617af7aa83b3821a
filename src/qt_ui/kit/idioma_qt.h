#pragma once
// The language of the program's screens: Qt's own dialogs, buttons and calendar in
// Mexican Spanish, like every text of the program. Money and stored dates never go
// through the locale: they keep their one fixed form (base/utilidades).
#include <QLocale>

class QCoreApplication;

namespace idioma {

// The locale of what the screens show: Spanish of Mexico.
QLocale local();

// Makes es_MX the default locale (calendars, month and day names of Qt's widgets) and
// loads Qt's Spanish translations (the file and colour dialogs, standard buttons,
// the context menus of text fields). Called once, right after the application
// object exists and before any widget is built. Answers whether the translations
// were found: without them Qt's own texts stay in English and nothing else changes.
bool poner_en_espanol(QCoreApplication* app);

}  // namespace idioma
