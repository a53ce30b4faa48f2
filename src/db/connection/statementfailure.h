#pragma once

#include "db/connection/databaseerror.h"
#include "db/connection/statementplace.h"

#include <QStringList>

namespace engine { class Error; }
struct ParameterMarkers;

// The failure, without a component, of an engine call on the statement of
// `lines` that the engine got as `sent`: the engine's own words, with the
// place in the user's text where the engine names one, and a line on the
// doubled colons when they may be why a PostgreSQL statement does not parse.
// The statement's first character is at `origin` of the user's whole text,
// which the place is in.
DatabaseError statementFailure(const engine::Error& failure, const QStringList& lines,
                               const ParameterMarkers& sent, StatementPlace origin = {});
