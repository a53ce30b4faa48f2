#pragma once

#include "pgserverenvironment.h"

#include <QByteArray>

// The DATA1 definition of the test server's database as engine.conf text,
// reached over TCP as the test role (the password is asked at login).
inline QByteArray postgresDefinition()
{
    return QByteArray("[DATA1]\nDRIVER = POSTGRESQL\nSERVER NAME = ") + PgServer::host + "\nPORT = "
        + QByteArray::number(PgServerEnvironment::server().port()) + "\nDATABASE NAME = "
        + PgServer::database + "\nUSER NAME = " + PgServer::user + "\n";
}
