// The "Database Login" dialog on its own: what it offers and what typing does.

#include "db/widgets/logindialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

QLineEdit* edit(QDialog& dialog, const char* name)
{
    return dialog.findChild<QLineEdit*>(QString::fromUtf8(name));
}

TEST(LoginDialog, NamesTheDatabaseAndOffersTheUserName)
{
    LoginDialog dialog("DATA1", "ann");
    EXPECT_EQ(dialog.windowTitle(), "Database Login");
    EXPECT_TRUE(dialog.isModal());
    ASSERT_TRUE(dialog.findChild<QLabel*>("DatabaseName"));
    EXPECT_EQ(dialog.findChild<QLabel*>("DatabaseName")->text(), "DATA1");
    EXPECT_EQ(dialog.userName(), "ann");
    EXPECT_TRUE(edit(dialog, "UserName")->isEnabled());
    EXPECT_FALSE(edit(dialog, "UserName")->isReadOnly());
    EXPECT_EQ(edit(dialog, "Password")->text(), "");
}

TEST(LoginDialog, PasswordIsMasked)
{
    LoginDialog dialog("DATA1", "");
    QLineEdit* password = edit(dialog, "Password");
    QTest::keyClicks(password, "secret");
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    EXPECT_NE(password->displayText(), "secret");
}

TEST(LoginDialog, FocusStartsInThePasswordWhenTheUserNameIsGiven)
{
    for (const char* userName : {"ann", ""}) {
        LoginDialog dialog("DATA1", userName);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        const char* expected = *userName ? "Password" : "UserName";
        ASSERT_TRUE(QApplication::focusWidget()) << userName;
        EXPECT_EQ(QApplication::focusWidget()->objectName(), expected) << "user name '" << userName << "'";
    }
}

class LoginDialogLimit : public testing::TestWithParam<const char*> {};

TEST_P(LoginDialogLimit, TakesAtMost31Characters)
{
    LoginDialog dialog("DATA1", "");
    QLineEdit* field = edit(dialog, GetParam());
    ASSERT_TRUE(field);
    QTest::keyClicks(field, QString(40, u'x'));
    EXPECT_EQ(field->text(), QString(31, u'x'));
}

INSTANTIATE_TEST_SUITE_P(Fields, LoginDialogLimit, testing::Values("UserName", "Password"),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

TEST(LoginDialog, UserNameLongerThanTheLimitIsCut)
{
    LoginDialog dialog("DATA1", QString(40, u'n'));
    EXPECT_EQ(dialog.userName(), QString(31, u'n'));
}

TEST(LoginDialog, TakingThePasswordEmptiesTheField)
{
    LoginDialog dialog("DATA1", "ann");
    edit(dialog, "Password")->insert("пароль");
    EXPECT_EQ(dialog.takePassword(), "пароль");
    EXPECT_EQ(edit(dialog, "Password")->text(), "");
}

struct ButtonCase {
    const char* name;
    QDialogButtonBox::StandardButton button;
    int result;
};

class LoginDialogButton : public testing::TestWithParam<ButtonCase> {};

TEST_P(LoginDialogButton, EndsTheDialog)
{
    LoginDialog dialog("DATA1", "ann");
    auto* buttons = dialog.findChild<QDialogButtonBox*>();
    ASSERT_TRUE(buttons && buttons->button(GetParam().button));
    QTimer::singleShot(0, buttons->button(GetParam().button), &QPushButton::click);
    EXPECT_EQ(dialog.exec(), GetParam().result);
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, LoginDialogButton,
    testing::Values(ButtonCase{"Ok", QDialogButtonBox::Ok, QDialog::Accepted},
                    ButtonCase{"Cancel", QDialogButtonBox::Cancel, QDialog::Rejected}),
    [](const testing::TestParamInfo<ButtonCase>& info) { return std::string(info.param.name); });

} // namespace
