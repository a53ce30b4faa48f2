#pragma once

#include <QLocale>

class QTranslator;

// The program's own messages are written in English and shown in Russian,
// the language of the window's captions: installTranslation() loads the
// Russian translation compiled into the program. The texts of the engine
// and of Qt itself are not translated.
QTranslator* installTranslation();

// The locale whose digits and separators the messages use: that of the
// translation installed, else English.
QLocale messagesLocale();
