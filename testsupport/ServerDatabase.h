#pragma once

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <string>

#include "db/StationDatabase.h"

namespace tarvex::test {

// The PostgreSQL server the tests run beside: `make check` starts one of its own
// for them (pg_virtualenv), which names it in PGHOST, PGPORT, PGUSER and
// PGPASSWORD. Without it the server's cases are skipped, and the run under the
// server runs them.
inline bool ServerAvailable() {
    return std::getenv("PGHOST") != nullptr;
}

// Runs a statement on the server's maintenance database.
inline void ServerCommand(const std::string& sql) {
    PGconn* admin = PQconnectdb("dbname=postgres");
    PGresult* result = PQexec(admin, sql.c_str());
    const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK;
    const std::string message = PQerrorMessage(admin);
    PQclear(result);
    PQfinish(admin);
    if (!ok) {
        throw std::runtime_error(sql + ": " + message);
    }
}

inline std::string ServerUri(const std::string& database) {
    return "postgresql:///" + database;
}

// A fresh delivered station database on the server, dropped with this object: a
// copy of one made once per test program.
class ServerDatabase {
  public:
    ServerDatabase() {
        static std::atomic<int> count{0};
        name_ = "tarvex_" + std::to_string(::getpid()) + "_" + std::to_string(++count);
        ServerCommand("CREATE DATABASE " + name_ + " TEMPLATE " + Template());
    }
    ~ServerDatabase() {
        try {
            ServerCommand("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
        } catch (const std::exception&) {
        }
    }
    ServerDatabase(const ServerDatabase&) = delete;
    ServerDatabase& operator=(const ServerDatabase&) = delete;

    std::string Uri() const { return ServerUri(name_); }

  private:
    static const std::string& Template() {
        static const std::string name = "tarvex_template_" + std::to_string(::getpid());
        static std::once_flag made;
        std::call_once(made, [] {
            ServerCommand("CREATE DATABASE " + name);
            std::string error;
            if (!CreateServerStationDatabase(ServerUri(name), error)) {
                throw std::runtime_error(error);
            }
            std::atexit([] {
                try {
                    ServerCommand("DROP DATABASE IF EXISTS " + name + " WITH (FORCE)");
                } catch (const std::exception&) {
                }
            });
        });
        return name;
    }

    std::string name_;
};

}  // namespace tarvex::test
