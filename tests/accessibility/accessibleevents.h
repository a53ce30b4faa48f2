#pragma once

// The events a screen reader would receive, captured in the test's process
// instead of going to the platform's bridge.

#include <QAccessible>
#include <QAccessibleInterface>
#include <QString>

#include <vector>

struct AccessibleEvent {
    QAccessible::Event type;
    QAccessible::Role role;
    QString name;
};

// Captures every accessibility event while it lives; accessibility is
// switched on for that time.
class AccessibleEvents {
public:
    AccessibleEvents()
    {
        sink_ = &events_;
        previous_ = QAccessible::installUpdateHandler(&record);
        QAccessible::setActive(true);
    }
    ~AccessibleEvents()
    {
        QAccessible::installUpdateHandler(previous_);
        sink_ = nullptr;
    }
    AccessibleEvents(const AccessibleEvents&) = delete;
    AccessibleEvents& operator=(const AccessibleEvents&) = delete;

    const std::vector<AccessibleEvent>& all() const { return events_; }
    void clear() { events_.clear(); }
    // The events of type, in the order they came.
    std::vector<AccessibleEvent> of(QAccessible::Event type) const
    {
        std::vector<AccessibleEvent> found;
        for (const AccessibleEvent& event : events_)
            if (event.type == type)
                found.push_back(event);
        return found;
    }

private:
    static void record(QAccessibleEvent* event)
    {
        if (!sink_)
            return;
        QAccessibleInterface* subject = event->accessibleInterface();
        sink_->push_back({event->type(), subject ? subject->role() : QAccessible::NoRole,
                          subject ? subject->text(QAccessible::Name) : QString()});
    }

    static inline std::vector<AccessibleEvent>* sink_ = nullptr;
    std::vector<AccessibleEvent> events_;
    QAccessible::UpdateHandler previous_ = nullptr;
};
