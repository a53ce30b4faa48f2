#include "db/widgets/logindialog.h"

#include "ui_logindialog.h"

#include <QApplication>

LoginDialog::LoginDialog(const QString& databaseName, const QString& userName, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::LoginDialog>())
{
    ui_->setupUi(this);
    ui_->DatabaseName->setText(databaseName);
    ui_->UserName->setText(userName);
    if (!userName.isEmpty())
        ui_->Password->setFocus();
}

LoginDialog::~LoginDialog() = default;

QString LoginDialog::userName() const
{
    return ui_->UserName->text();
}

std::string LoginDialog::takePassword()
{
    std::string password = ui_->Password->text().toStdString();
    ui_->Password->clear();
    return password;
}

bool LoginDialog::ask(const QString& databaseName, const QString& userName, loginprompt::Answer& answer)
{
    LoginDialog dialog(databaseName, userName, QApplication::activeWindow());
    if (dialog.exec() != QDialog::Accepted)
        return false;
    answer.userName = dialog.userName();
    answer.password = dialog.takePassword();
    return true;
}
