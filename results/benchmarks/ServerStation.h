#pragma once

#include <libpq-fe.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "db/StationDatabase.h"

namespace tarvex::bench {

// The URI of the benchmarks' station database `name` on the server (PGHOST);
// `made` tells whether it was made fresh now (with the delivered station in it)
// or is there from an earlier run, its rows already in.
inline std::string ServerStationDatabase(const std::string& name, bool& made) {
    const std::string uri = "postgresql:///" + name;
    PGconn* admin = PQconnectdb("dbname=postgres");
    PGresult* found =
        PQexec(admin, ("SELECT 1 FROM pg_database WHERE datname = '" + name + "'").c_str());
    made = PQntuples(found) != 1;
    PQclear(found);
    if (made) {
        PQclear(PQexec(admin, ("CREATE DATABASE " + name).c_str()));
    }
    PQfinish(admin);
    std::string error;
    if (made && !CreateServerStationDatabase(uri, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::exit(1);
    }
    return uri;
}

}  // namespace tarvex::bench
