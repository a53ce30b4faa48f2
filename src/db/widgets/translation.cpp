#include "db/widgets/translation.h"

#include <QCoreApplication>
#include <QTranslator>

QTranslator* installTranslation()
{
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(QStringLiteral(":/translations/tarnwick_ru.qm"))
        || !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return nullptr;
    }
    return translator;
}

QLocale messagesLocale()
{
    // Each translation names its own locale here.
    return QLocale(QCoreApplication::translate("Translation", "en_US", "the locale of this translation"));
}
