#pragma once

#include "db/connection/loginprompt.h"

#include <QDialog>
#include <QString>

#include <memory>
#include <string>

namespace Ui { class LoginDialog; }

// The modal "Database Login" dialog: names the database and asks for a
// user name (editable, offered pre-filled) and a masked password.
class LoginDialog : public QDialog {
    Q_OBJECT
public:
    LoginDialog(const QString& databaseName, const QString& userName, QWidget* parent = nullptr);
    ~LoginDialog() override;

    QString userName() const;
    // The password as UTF-8; the edit is emptied so the dialog keeps no copy.
    std::string takePassword();

    // Shows the dialog over the active window and fills answer when the user
    // presses OK; false when cancelled. The program's login prompt.
    static bool ask(const QString& databaseName, const QString& userName, loginprompt::Answer& answer);

private:
    std::unique_ptr<Ui::LoginDialog> ui_;
};
