#include "db/engine/PostgresEngine.h"

#include <strings.h>

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>

#include "db/CDbConnection.h"
#include "db/JetDialect.h"
#include "platform/OperatorMessage.h"

namespace tarvex {
namespace {

// The server's type numbers the station reads.
constexpr Oid kBool = 16, kInt8 = 20, kInt2 = 21, kInt4 = 23, kFloat4 = 700, kFloat8 = 701,
              kNumeric = 1700, kDate = 1082, kTimestamp = 1114;
// numeric(19,4), the kind of a Currency column, as the server gives its modifier.
constexpr int kCurrencyModifier = ((19 << 16) | 4) + 4;
// Every station's DbTransaction takes this lock first, so writers take turns as
// on the file.
constexpr const char* kTakeWriteLock = "SELECT pg_advisory_xact_lock(128034844272504)";

std::string Trimmed(const char* text) {
    std::string s = text != nullptr ? text : "";
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) {
        s.pop_back();
    }
    return s;
}

int NumberForState(std::string_view state, std::string_view message) {
    if (state == "23505") {
        return dberr::kDuplicateKey;
    }
    if (state == "42703") {
        return dberr::kTooFewParameters;
    }
    if (state == "42P01") {
        return dberr::kTableNotFound;
    }
    if (state == "42P07") {
        return dberr::kTableExists;
    }
    if (state == "42701") {
        return dberr::kFieldExists;
    }
    if (state == "22P02" || state == "42804" || state == "22003" || state == "42883" ||
        state == "23514" || state == "22007" || state == "22008") {
        return dberr::kTypeMismatch;
    }
    if (state == "55P03" || state == "40P01" || state == "57014") {
        return dberr::kTableLocked;
    }
    if (state == "23502") {
        return dberr::kNullNotAllowed;
    }
    if (state == "25006") {
        return dberr::kReadOnly;
    }
    if (state == "3D000") {
        return dberr::kFileNotFound;
    }
    if (state == "53200") {
        return dberr::kOutOfMemory;
    }
    if (state == "42601") {
        return message.find("multiple commands") != std::string_view::npos
                   ? dberr::kTrailingCharacters
                   : dberr::kSyntax;
    }
    if (state.substr(0, 2) == "08" || state.substr(0, 2) == "53" || state.substr(0, 2) == "58") {
        return dberr::kDiskOrNetwork;
    }
    return state.substr(0, 2) == "42" ? dberr::kSyntax : dberr::kOther;
}

DbError ErrorOf(const PGresult* result, PGconn* connection) {
    const char* state = result != nullptr ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    const char* primary =
        result != nullptr ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    std::string message = primary != nullptr ? primary : Trimmed(PQerrorMessage(connection));
    if (state == nullptr) {
        // No answer from the server at all: the network or the server is gone.
        return {dberr::kDiskOrNetwork, "PostgreSQL", message};
    }
    return {NumberForState(state, message), "PostgreSQL", message};
}

std::string_view FirstWord(std::string_view sql) {
    const auto start = sql.find_first_not_of(" \t\r\n(");
    if (start == std::string_view::npos) {
        return {};
    }
    const auto end = sql.find_first_of(" \t\r\n;(", start);
    return sql.substr(start, end == std::string_view::npos ? end : end - start);
}

bool IsWord(std::string_view word, const char* name) {
    return word.size() == std::strlen(name) && strncasecmp(word.data(), name, word.size()) == 0;
}

}  // namespace

// One statement on the server. Its rows arrive one result each (single-row mode).
class PostgresStatement final : public DbStatement {
  public:
    PostgresStatement(PostgresEngine& engine, std::string sql, bool changesSchema, bool ownsTxn)
        : engine_(engine),
          sql_(std::move(sql)),
          changesSchema_(changesSchema),
          transactionControl_(ownsTxn) {}
    ~PostgresStatement() override { Stop(); }

    int ColumnCount() const override { return static_cast<int>(names_.size()); }
    std::string ColumnName(int column) const override {
        return column >= 0 && column < ColumnCount() ? names_[static_cast<size_t>(column)] : "";
    }
    Step Next(DbError& error) override;
    FieldValue Field(int column) const override;
    void Restart() override {
        Stop();
        state_ = State::Ready;
    }

    const std::string& Sql() const { return sql_; }
    bool TransactionControl() const { return transactionControl_; }
    bool ChangesSchema() const { return changesSchema_; }
    // The connection is needed for another statement: the rest of this one's rows
    // are read now and kept.
    void ReadToTheEnd();
    // Takes the result's column names and kinds (the first result, rows or not).
    void Describe(const PGresult* result);

    bool savepoint = false;  // inside a transaction: a savepoint guards it

  private:
    enum class State { Ready, Streaming, Over };

    // The next result from the server; ends the statement with its last one.
    Step Receive(DbError& error);
    void Finish(bool ok);
    // Stops a statement still streaming (its rows are no longer wanted).
    void Stop();
    void SetRow(PGresult* row) {
        PQclear(row_);
        row_ = row;
    }

    PostgresEngine& engine_;
    std::string sql_;
    bool changesSchema_;
    bool transactionControl_;
    State state_ = State::Ready;
    bool described_ = false;
    std::vector<std::string> names_;
    std::vector<FieldType> types_;
    PGresult* row_ = nullptr;
    std::deque<PGresult*> kept_;  // rows read while another statement needed the line
    Step end_ = Step::Done;       // how the statement ended, once it is Over
    DbError endError_;
};

void PostgresStatement::Describe(const PGresult* result) {
    if (described_) {
        return;
    }
    described_ = true;
    const int columns = PQnfields(result);
    for (int c = 0; c < columns; ++c) {
        names_.emplace_back(PQfname(result, c));
        FieldType type = FieldType::Text;
        switch (PQftype(result, c)) {
            case kBool:
                type = FieldType::YesNo;
                break;
            case kInt2:
                type = engine_.IsYesNoColumn(PQftable(result, c), PQftablecol(result, c))
                           ? FieldType::YesNo
                           : FieldType::Short;
                break;
            case kInt4:
            case kInt8:
                type = FieldType::Long;
                break;
            case kFloat4:
                type = FieldType::Single;
                break;
            case kFloat8:
                type = FieldType::Double;
                break;
            case kNumeric:
                type = PQfmod(result, c) == kCurrencyModifier ? FieldType::Currency
                                                              : FieldType::Double;
                break;
            case kDate:
            case kTimestamp:
                type = FieldType::Date;
                break;
            default:
                break;
        }
        types_.push_back(type);
    }
}

DbStatement::Step PostgresStatement::Next(DbError& error) {
    if (state_ == State::Ready) {
        SetRow(nullptr);
        if (engine_.Send(*this, error) != 0) {
            state_ = State::Over;
            end_ = Step::Failed;
            endError_ = error;
            return Step::Failed;
        }
        state_ = State::Streaming;
    }
    if (!kept_.empty()) {
        SetRow(kept_.front());
        kept_.pop_front();
        return Step::Row;
    }
    if (state_ == State::Over) {
        SetRow(nullptr);
        if (end_ == Step::Failed) {
            error = endError_;
        }
        return end_;
    }
    return Receive(error);
}

DbStatement::Step PostgresStatement::Receive(DbError& error) {
    PGresult* result = PQgetResult(engine_.connection_);
    if (result == nullptr) {
        Finish(true);
        return Step::Done;
    }
    switch (PQresultStatus(result)) {
        case PGRES_SINGLE_TUPLE:
            Describe(result);
            SetRow(result);
            return Step::Row;
        case PGRES_TUPLES_OK:
        case PGRES_COMMAND_OK: {
            Describe(result);
            if (PQresultStatus(result) == PGRES_COMMAND_OK) {
                engine_.changedRows_ = std::atoll(PQcmdTuples(result));
            }
            PQclear(result);
            SetRow(nullptr);
            Finish(true);
            end_ = Step::Done;
            return Step::Done;
        }
        default:
            end_ = Step::Failed;
            endError_ = ErrorOf(result, engine_.connection_);
            error = endError_;
            PQclear(result);
            SetRow(nullptr);
            Finish(false);
            return Step::Failed;
    }
}

void PostgresStatement::Finish(bool ok) {
    // The line is free once the server has said all it had to.
    while (PGresult* rest = PQgetResult(engine_.connection_)) {
        PQclear(rest);
    }
    state_ = State::Over;
    if (engine_.streaming_ == this) {
        engine_.streaming_ = nullptr;
    }
    DbError ignored;
    if (savepoint) {
        savepoint = false;
        engine_.Run(
            ok ? "RELEASE SAVEPOINT tarvex_statement" : "ROLLBACK TO SAVEPOINT tarvex_statement",
            ignored);
        if (!ok) {
            engine_.Run("RELEASE SAVEPOINT tarvex_statement", ignored);
        }
    }
    if (ok && changesSchema_) {
        engine_.AfterSchemaChange();
    }
}

void PostgresStatement::ReadToTheEnd() {
    DbError error;
    PGresult* current = row_;
    row_ = nullptr;
    Step step;
    while ((step = Receive(error)) == Step::Row) {
        kept_.push_back(row_);
        row_ = nullptr;
    }
    row_ = current;  // the caller still reads the row it is on
}

void PostgresStatement::Stop() {
    if (state_ == State::Streaming && engine_.streaming_ == this) {
        // Rows not wanted any more: the server is asked to stop sending them.
        if (PGcancel* cancel = PQgetCancel(engine_.connection_)) {
            char reason[256];
            PQcancel(cancel, reason, sizeof reason);
            PQfreeCancel(cancel);
        }
        DbError ignored;
        while (Receive(ignored) == Step::Row) {
        }
    }
    for (PGresult* kept : kept_) {
        PQclear(kept);
    }
    kept_.clear();
    SetRow(nullptr);
    state_ = State::Over;
}

FieldValue PostgresStatement::Field(int column) const {
    FieldValue value;
    if (row_ == nullptr || column < 0 || column >= ColumnCount() || PQgetisnull(row_, 0, column)) {
        return value;
    }
    const char* text = PQgetvalue(row_, 0, column);
    const size_t length = static_cast<size_t>(PQgetlength(row_, 0, column));
    const auto number = [&] {
        double d = 0;
        std::from_chars(text, text + length, d);
        return d;
    };
    value.type = types_[static_cast<size_t>(column)];
    switch (value.type) {
        case FieldType::Short:
        case FieldType::Long:
            std::from_chars(text, text + length, value.integer);
            break;
        case FieldType::YesNo:
            if (text[0] == 't' || text[0] == 'f') {
                value.integer = text[0] == 't' ? 1 : 0;
            } else {
                value.integer = number() != 0 ? 1 : 0;
            }
            break;
        case FieldType::Single:
            value.real = static_cast<double>(static_cast<float>(number()));
            break;
        case FieldType::Double:
        case FieldType::Currency:
            value.real = number();
            break;
        default:
            value.text.assign(text, length);
            break;
    }
    return value;
}

bool PostgresEngine::IsServerAddress(std::string_view path) {
    return path.rfind("postgresql://", 0) == 0 || path.rfind("postgres://", 0) == 0;
}

int PostgresEngine::Open(const std::string& uri, bool reportMissing, bool readOnly,
                         std::unique_ptr<DbEngine>& engine) {
    PGconn* connection = PQconnectdb(uri.c_str());
    if (PQstatus(connection) != CONNECTION_OK) {
        const std::string message = Trimmed(PQerrorMessage(connection));
        PQfinish(connection);
        if (message.find("does not exist") != std::string::npos &&
            message.find("database") != std::string::npos) {
            if (reportMissing) {
                ShowMessage("Couldn't open database--Exception: " + message);
            }
            return 0;
        }
        ShowMessage("Couldn't open database--Exception: " + message);
        return -1;
    }
    auto* opened = new PostgresEngine(connection);
    engine.reset(opened);
    const std::string setup =
        "SET lock_timeout = " + std::to_string(CDbConnection::LockTimeout().count()) +
        "; SET client_min_messages = warning; SET DateStyle = ISO" +
        (readOnly ? "; SET default_transaction_read_only = on" : "");
    DbError error;
    if (opened->Run(setup.c_str(), error) != 0) {
        ShowMessage("Couldn't open database--Exception: " + error.description);
        engine.reset();
        return -1;
    }
    opened->LoadYesNoColumns();
    return 1;
}

PostgresEngine::~PostgresEngine() {
    PQfinish(connection_);
}

void PostgresEngine::LetOthersSend() {
    if (streaming_ != nullptr) {
        streaming_->ReadToTheEnd();
        streaming_ = nullptr;
    }
}

int PostgresEngine::Run(const char* sql, DbError& error) {
    LetOthersSend();
    PGresult* result = PQexec(connection_, sql);
    const auto status = PQresultStatus(result);
    int number = 0;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        error = ErrorOf(result, connection_);
        number = error.number;
    }
    PQclear(result);
    return number;
}

const char* const PostgresEngine::kStationSetup = R"(
CREATE EXTENSION IF NOT EXISTS citext;
DO $$ BEGIN
    CREATE DOMAIN yesno AS smallint;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;
CREATE OR REPLACE FUNCTION tarvex_counter() RETURNS trigger LANGUAGE plpgsql AS $$
DECLARE
    written bigint := (to_jsonb(NEW) ->> TG_ARGV[1])::bigint;
BEGIN
    IF written > coalesce(pg_sequence_last_value(TG_ARGV[0]::regclass), 0) THEN
        PERFORM setval(TG_ARGV[0]::regclass, written);
    END IF;
    RETURN NEW;
END $$;
)";

void PostgresEngine::AfterSchemaChange() {
    LoadYesNoColumns();
    PGresult* result =
        PQexec(connection_,
               "SELECT quote_ident(c.relname), quote_literal(a.attname), "
               "quote_literal(pg_get_serial_sequence(quote_ident(c.relname), a.attname)) "
               "FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid "
               "WHERE a.attidentity <> '' AND NOT a.attisdropped "
               "AND c.relnamespace = current_schema()::regnamespace "
               "AND EXISTS (SELECT 1 FROM pg_proc WHERE proname = 'tarvex_counter') "
               "AND NOT EXISTS (SELECT 1 FROM pg_trigger t WHERE t.tgrelid = c.oid "
               "AND t.tgname = 'tarvex_counter')");
    std::vector<std::string> triggers;
    if (PQresultStatus(result) == PGRES_TUPLES_OK) {
        for (int r = 0; r < PQntuples(result); ++r) {
            triggers.push_back(std::string("CREATE TRIGGER tarvex_counter BEFORE INSERT ON ") +
                               PQgetvalue(result, r, 0) +
                               " FOR EACH ROW EXECUTE FUNCTION tarvex_counter(" +
                               PQgetvalue(result, r, 2) + ", " + PQgetvalue(result, r, 1) + ")");
        }
    }
    PQclear(result);
    for (const auto& trigger : triggers) {
        DbError ignored;
        Run(trigger.c_str(), ignored);
    }
}

void PostgresEngine::LoadYesNoColumns() {
    yesNoColumns_.clear();
    LetOthersSend();
    PGresult* result = PQexec(connection_,
                              "SELECT a.attrelid, a.attnum FROM pg_attribute a "
                              "JOIN pg_type t ON t.oid = a.atttypid "
                              "WHERE t.typname = 'yesno' AND NOT a.attisdropped");
    if (PQresultStatus(result) == PGRES_TUPLES_OK) {
        for (int r = 0; r < PQntuples(result); ++r) {
            yesNoColumns_.insert(
                {static_cast<unsigned>(std::strtoul(PQgetvalue(result, r, 0), nullptr, 10)),
                 std::atoi(PQgetvalue(result, r, 1))});
        }
    }
    PQclear(result);
}

int PostgresEngine::Prepare(const std::string& jetSql, std::unique_ptr<DbStatement>& statement,
                            DbError& error) {
    const auto sql = TranslateJetSql(jetSql, SqlDialect::Postgres);
    if (!sql) {
        error = {dberr::kSyntax, "PostgreSQL", "Syntax error in string in query expression."};
        return error.number;
    }
    if (MoreThanOneStatement(jetSql)) {
        error = {dberr::kTrailingCharacters, "PostgreSQL",
                 "Characters found after end of SQL statement."};
        return error.number;
    }
    const auto first = FirstWord(*sql);
    if (first.empty()) {
        error = {dberr::kSyntax, "PostgreSQL", "The statement is empty."};
        return error.number;
    }
    const bool changesSchema =
        IsWord(first, "CREATE") || IsWord(first, "ALTER") || IsWord(first, "DROP");
    bool control = false;
    for (const char* word : {"BEGIN", "COMMIT", "ROLLBACK", "SAVEPOINT", "RELEASE", "END"}) {
        control = control || IsWord(first, word);
    }
    statement = std::make_unique<PostgresStatement>(*this, *sql, changesSchema, control);
    return 0;
}

int PostgresEngine::Send(PostgresStatement& statement, DbError& error) {
    LetOthersSend();
    if (!statement.TransactionControl() && PQtransactionStatus(connection_) == PQTRANS_INTRANS) {
        if (Run("SAVEPOINT tarvex_statement", error) != 0) {
            return error.number;
        }
        statement.savepoint = true;
    }
    // The extended protocol runs exactly one statement: text after it is refused.
    if (PQsendQueryParams(connection_, statement.Sql().c_str(), 0, nullptr, nullptr, nullptr,
                          nullptr, 0) != 1) {
        error = ErrorOf(nullptr, connection_);
        return error.number;
    }
    PQsetSingleRowMode(connection_);
    streaming_ = &statement;
    return 0;
}

void PostgresEngine::Release(const std::string&, std::unique_ptr<DbStatement> statement) {
    statement.reset();  // stops it when it still streams
}

bool PostgresEngine::InTransaction() const {
    const auto status = PQtransactionStatus(connection_);
    return status == PQTRANS_INTRANS || status == PQTRANS_INERROR ||
           (status == PQTRANS_ACTIVE && streaming_ != nullptr && streaming_->savepoint);
}

int PostgresEngine::BeginWrite(DbError& error) {
    if (Run("BEGIN", error) != 0) {
        return error.number;
    }
    if (Run(kTakeWriteLock, error) != 0) {
        DbError ignored;
        Run("ROLLBACK", ignored);
        return error.number;
    }
    return 0;
}

}  // namespace tarvex
