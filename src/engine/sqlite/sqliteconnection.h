#pragma once

#include "engine/connection.h"

#include <memory>

namespace engine {

class SqliteDatabase;

// A connection over an open SqliteDatabase; closing it (or destroying it)
// closes every statement and cursor made from it.
class SqliteConnection : public Connection {
public:
    explicit SqliteConnection(std::shared_ptr<SqliteDatabase> database);
    ~SqliteConnection() override;

    std::unique_ptr<Statement> prepare(const std::string& text) override;
    std::vector<TextSpan> splitStatements(const std::string& text) const override;
    bool isOpen() const override;
    void close() override;
    void interrupt() override;
    std::vector<ListedTable> tables(TableDetail detail) override;
    bool listsTables() const override { return true; }

private:
    std::shared_ptr<SqliteDatabase> database_;
};

} // namespace engine
