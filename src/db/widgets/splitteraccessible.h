#pragma once

#include <QAccessibleWidget>

class TSplitter;

// What assistive technology is told of a splitter: a splitter with its
// name, whose value is the resized pane's size in pixels and can be set.
class SplitterAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit SplitterAccessible(TSplitter* splitter);

    // Makes every splitter answer with a SplitterAccessible; once per process.
    static void install();
    // Tells assistive technology that splitter's pane took a new size.
    static void valueChanged(TSplitter* splitter);

    void* interface_cast(QAccessible::InterfaceType type) override;

    QVariant currentValue() const override;
    void setCurrentValue(const QVariant& value) override;
    QVariant maximumValue() const override;
    QVariant minimumValue() const override;
    QVariant minimumStepSize() const override;

private:
    TSplitter* splitter() const;
};
