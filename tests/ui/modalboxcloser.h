#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>
#include <QTimer>

#include <vector>

// Watches for modal message boxes while it lives, notes what each showed and
// closes it with its OK button (or rejects it when it has none).
class ModalBoxCloser {
public:
    struct Shown {
        QString title;
        QString text;
        QMessageBox::Icon icon;
        QStringList buttons;
        bool modal;
    };

    ModalBoxCloser()
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] { closeBox(); });
        timer_.start(5);
    }

    const std::vector<Shown>& shown() const { return shown_; }
    QStringList texts() const
    {
        QStringList texts;
        for (const Shown& box : shown_)
            texts << box.text;
        return texts;
    }

private:
    void closeBox()
    {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        Shown seen{box->windowTitle(), box->text(), box->icon(), {}, box->isModal()};
        for (QAbstractButton* button : box->buttons())
            seen.buttons << button->text();
        shown_.push_back(seen);
        if (QAbstractButton* ok = box->button(QMessageBox::Ok))
            ok->click();
        else
            box->reject();
    }

    QTimer timer_;
    std::vector<Shown> shown_;
};
