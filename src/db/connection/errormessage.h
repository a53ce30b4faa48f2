#pragma once

#include <QString>

#include <exception>

// The text the error box shows for a failure: a DatabaseError with its
// component's name in front, any other exception's what() read as UTF-8,
// with a full stop added by withFullStop().
QString exceptionMessage(const std::exception& failure);

// Appends a full stop when the text is not empty and its last character's
// code is above that of the full stop.
QString withFullStop(const QString& text);
