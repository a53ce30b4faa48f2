// What the window's controls tell assistive technology, read through Qt's
// accessibility interface as a screen reader reads them.

#include "ui/Unit1.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

struct Control {
    const char* name;
    QAccessible::Role role;
    const char* accessibleName;
    const char* description;
};

void PrintTo(const Control& c, std::ostream* out) { *out << c.name; }

QWidget* widgetOf(TMainFrm& window, const char* objectName)
{
    return window.findChild<QWidget*>(QString::fromLatin1(objectName));
}

class AccessibleControl : public testing::TestWithParam<Control> {};

TEST_P(AccessibleControl, HasItsRoleNameAndDescription)
{
    TMainFrm window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QWidget* widget = widgetOf(window, GetParam().name);
    ASSERT_TRUE(widget);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    ASSERT_TRUE(accessible && accessible->isValid());
    EXPECT_EQ(accessible->role(), GetParam().role);
    EXPECT_EQ(accessible->text(QAccessible::Name), QString::fromUtf8(GetParam().accessibleName));
    EXPECT_EQ(accessible->text(QAccessible::Description), QString::fromUtf8(GetParam().description));
}

INSTANTIATE_TEST_SUITE_P(
    Window, AccessibleControl,
    testing::Values(
        Control{"Memo1", QAccessible::EditableText, "Текст запроса",
                "Одна инструкция SQL. Ctrl+Enter выполняет её, как кнопка «Выполнить»."},
        Control{"DBGrid1", QAccessible::Table, "Результат",
                "Строки результата запроса, только для чтения. Tab и стрелки ходят по ячейкам; "
                "Ctrl+Tab переходит к следующему элементу окна."},
        Control{"OpenBtn", QAccessible::Button, "Открыть БД",
                "Выбрать любой файл в папке базы данных и подключиться к ней."},
        Control{"RunBtn", QAccessible::Button, "Выполнить",
                "Выполнить текст запроса; строки выборки появляются в таблице результата."}),
    [](const testing::TestParamInfo<Control>& info) { return std::string(info.param.name); });

// The disabled "Выполнить" says so, as it cannot be pressed until a database is open.
TEST(AccessibleWindow, TheRunButtonIsReportedDisabledAtStart)
{
    TMainFrm window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(window.RunBtn)->state().disabled);
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(window.OpenBtn)->state().disabled);
}

} // namespace
