#include "db/widgets/application.h"

#include "db/connection/databaseerror.h"
#include "db/connection/loginprompt.h"
#include "db/threading/enginecancel.h"
#include "db/widgets/logindialog.h"
#include "db/widgets/readablepalette.h"
#include "db/widgets/windowaccessible.h"
#include "db/widgets/translation.h"

#include <QFileInfo>
#include <QMessageBox>
#include <QWidget>

TApplication::TApplication(int& argc, char** argv)
    : QApplication(argc, argv)
{
    installTranslation();
    errordisplay::install([this](const std::exception& failure) { showException(failure); });
    loginprompt::install(&LoginDialog::ask);
    makePaletteReadable();
    windowaccessible::install();
}

TApplication::~TApplication()
{
    loginprompt::install(nullptr);
    errordisplay::install(nullptr);
}

int TApplication::run(QWidget& mainWindow)
{
    mainWindow.show();
    return exec();
}

// Every palette the style or the platform theme gives, light or dark, is
// made readable where its text would fall short of the contrast a reader needs.
void TApplication::makePaletteReadable()
{
    const QPalette current = palette();
    const QPalette wanted = readablepalette::readable(current);
    if (wanted == current)
        return;
    adjustingPalette_ = true;
    setPalette(wanted);
    adjustingPalette_ = false;
}

bool TApplication::event(QEvent* event)
{
    const bool handled = QApplication::event(event);
    if (event->type() == QEvent::ApplicationPaletteChange && !adjustingPalette_)
        makePaletteReadable();
    return handled;
}

bool TApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& failure) {
        showException(failure);
        return false;
    }
}

void TApplication::showException(const std::exception& failure)
{
    if (EngineCancel::windowClosing())
        return;
    QMessageBox box(QMessageBox::Critical, title(), exceptionMessage(failure), QMessageBox::Ok,
                    activeWindow());
    box.exec();
    emit failureShown(box.text());
    if (const auto* error = dynamic_cast<const DatabaseError*>(&failure); error && error->place())
        emit statementFailureShown(*error->place());
}

QString TApplication::title()
{
    return applicationTitle(applicationFilePath());
}

QString applicationTitle(const QString& executablePath)
{
    const QString fileName = QFileInfo(executablePath).fileName();
    const QString name = fileName.left(fileName.indexOf(QLatin1Char('.')));
    if (name.isEmpty())
        return name;
    return name.left(1) + name.mid(1).toLower();
}
