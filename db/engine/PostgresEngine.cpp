/*
 * Connects the station's engine interface to a PostgreSQL server through libpq: Jet SQL is
 * translated to the server's SQL, sent, and its results turned into the station's field kinds. A
 * prepared PostgresStatement sends nothing until its first Next; then a query opens a named cursor
 * and fetches rows in batches, inside a read-only transaction of its own when no change is open,
 * while other statements run directly and record the rows they changed. The engine and all its
 * statements share one connection, so before anything is sent the engine makes the query still
 * reading (reading_) fetch the rest of its rows and answers any read transaction's end sent
 * without waiting (endingRead_). Inside a change, cursor closes queue in pendingCloses_ and a
 * savepoint goes in front of each guarded statement, so a failure is undone alone. After a schema
 * change the Yes/No columns are read again and counter triggers added.
 */
#include "db/engine/PostgresEngine.h"

#include <strings.h>

#include <cctype>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <optional>
#include <vector>

#include "db/CDbConnection.h"
#include "db/JetDialect.h"
#include "platform/OperatorMessage.h"

namespace tarvex {
namespace {

// The server's type numbers the station reads.
constexpr Oid kBool = 16, kInt8 = 20, kInt2 = 21, kInt4 = 23, kFloat4 = 700, kFloat8 = 701,
              kNumeric = 1700, kDate = 1082, kTimestamp = 1114;
// Rows a query reads when it opens, and then at a time.
constexpr int kFirstBatch = 64, kBatch = 256;
// numeric(19,4), the kind of a Currency column, as the server gives its modifier.
constexpr int kCurrencyModifier = ((19 << 16) | 4) + 4;
// Every station's DbTransaction takes this lock first, so writers take turns as
// on the file.
constexpr const char* kTakeWriteLock = "SELECT pg_advisory_xact_lock(128034844272504)";

// Copies libpq's text (null gives "") and drops trailing newlines and spaces so it fits inside a
// sentence; e.g. "no route\n" gives "no route".
std::string Trimmed(const char* text) {
    std::string s = text != nullptr ? text : "";
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) {
        s.pop_back();
    }
    return s;
}

// The station's numbers for the server's SQLSTATE codes; a class ("08...") stands
// for all its codes.
constexpr std::pair<std::string_view, int> kNumbers[] = {
    {"23505", dberr::kDuplicateKey},  {"42703", dberr::kTooFewParameters},
    {"42P01", dberr::kTableNotFound}, {"42P07", dberr::kTableExists},
    {"42701", dberr::kFieldExists},   {"22P02", dberr::kTypeMismatch},
    {"42804", dberr::kTypeMismatch},  {"22003", dberr::kTypeMismatch},
    {"42883", dberr::kTypeMismatch},  {"23514", dberr::kTypeMismatch},
    {"22007", dberr::kTypeMismatch},  {"22008", dberr::kTypeMismatch},
    {"55P03", dberr::kTableLocked},   {"40P01", dberr::kTableLocked},
    {"57014", dberr::kTableLocked},   {"23502", dberr::kNullNotAllowed},
    {"25006", dberr::kReadOnly},      {"3D000", dberr::kFileNotFound},
    {"53200", dberr::kOutOfMemory},   {"08", dberr::kFileNotFound},  // connection gone
    {"53", dberr::kDiskOrNetwork},    {"58", dberr::kDiskOrNetwork},
    {"42", dberr::kSyntax},
};

// Returns the first entry that matches in table order: an exact code, or a two-character class
// matched against the state's first two characters. Exact codes come before the classes, so
// "42P01" gives kTableNotFound, while "42601" reaches the "42" class and gives kSyntax; a state
// matching nothing gives kOther.
int NumberForState(std::string_view state) {
    for (const auto& [code, number] : kNumbers) {
        if (state == code || (code.size() == 2 && state.substr(0, 2) == code)) {
            return number;
        }
    }
    return dberr::kOther;
}

// A null result (nothing was sent) has no SQLSTATE and is reported as kFileNotFound; the
// connection's message stands in whenever the result has no primary message.
DbError ErrorOf(const PGresult* result, PGconn* connection) {
    const char* state = result != nullptr ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    const char* primary =
        result != nullptr ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    std::string message = primary != nullptr ? primary : Trimmed(PQerrorMessage(connection));
    if (state == nullptr) {
        // No answer from the server at all: the database cannot be reached.
        return {dberr::kFileNotFound, "PostgreSQL", message};
    }
    return {NumberForState(state), "PostgreSQL", message};
}

// Skips leading blanks and "(", then stops at a blank, ";" or "("; e.g. "  (SELECT a" gives
// "SELECT" and "COMMIT;" gives "COMMIT". Blank text gives an empty view; with no delimiter after
// the word, npos as the length takes the rest.
std::string_view FirstWord(std::string_view sql) {
    const auto start = sql.find_first_not_of(" \t\r\n(");
    if (start == std::string_view::npos) {
        return {};
    }
    const auto end = sql.find_first_of(" \t\r\n;(", start);
    return sql.substr(start, end == std::string_view::npos ? end : end - start);
}

// Case-insensitive and whole-word only: the length check first keeps "SELECTED" from matching
// "SELECT".
bool IsWord(std::string_view word, const char* name) {
    return word.size() == std::strlen(name) && strncasecmp(word.data(), name, word.size()) == 0;
}

// A value of a result, by its column's kind.
FieldValue FieldAt(const PGresult* result, int row, int column, FieldType type) {
    FieldValue value;
    // A null column returns before `type` is set, as a default FieldValue.
    if (PQgetisnull(result, row, column)) {
        return value;
    }
    const char* text = PQgetvalue(result, row, column);
    const size_t length = static_cast<size_t>(PQgetlength(result, row, column));
    // Parses the text as a double; text that does not parse leaves 0.
    const auto number = [&] {
        double d = 0;
        std::from_chars(text, text + length, d);
        return d;
    };
    value.type = type;
    switch (value.type) {
        case FieldType::Short:
        case FieldType::Long:
            std::from_chars(text, text + length, value.integer);
            break;
        case FieldType::YesNo:
            // A bool column arrives as "t" or "f"; a smallint of the yesno domain arrives as a
            // number, so any nonzero one, e.g. "-1", gives 1.
            if (text[0] == 't' || text[0] == 'f') {
                value.integer = text[0] == 't' ? 1 : 0;
            } else {
                value.integer = number() != 0 ? 1 : 0;
            }
            break;
        case FieldType::Single:
            // Rounding through float keeps a Single at float precision: "0.1" becomes the double
            // 0.100000001490116...
            value.real = static_cast<double>(static_cast<float>(number()));
            break;
        case FieldType::Double:
        case FieldType::Currency:
            value.real = number();
            break;
        // Date and Text keep the server's text; with DateStyle ISO set in Open a date reads as
        // "YYYY-MM-DD".
        default:
            value.text.assign(text, length);
            break;
    }
    return value;
}

}  // namespace

// One statement on the server. A query reads its rows through a cursor, a batch
// at a time, so it costs what the caller reads; outside a change of several it
// runs in a read transaction of its own, ended as soon as its rows are read or it
// is let go.
class PostgresStatement final : public DbStatement {
  public:
    // The flags come from Prepare's look at the statement's first word; the SQL is already
    // translated and stripped of its closing ";".
    PostgresStatement(PostgresEngine& engine, std::string sql, bool query, bool changesSchema,
                      bool transactionControl)
        : engine_(engine),
          sql_(std::move(sql)),
          query_(query),
          changesSchema_(changesSchema),
          transactionControl_(transactionControl) {}
    // Stopping closes the cursor, so dropping a statement part way through its rows ends its read
    // transaction.
    ~PostgresStatement() override { Stop(); }

    int ColumnCount() const override { return static_cast<int>(names_.size()); }
    // Names exist only after the first Next has described the result; an out-of-range column gives
    // "".
    std::string ColumnName(int column) const override {
        return column >= 0 && column < ColumnCount() ? names_[static_cast<size_t>(column)] : "";
    }
    Step Next(DbError& error) override;
    FieldValue Field(int column) const override;
    // Stop frees the rows and cursor; Ready makes the next Next call Start, which sends the SQL
    // again.
    void Restart() override {
        Stop();
        state_ = State::Ready;
    }

    // The connection is needed for another statement: the rest of this one's rows
    // are read now and kept, and its cursor closed.
    void ReadToTheEnd();
    // True only while the statement's own cursor is open; CloseCursor clears it, and InTransaction
    // relies on that.
    bool OwnsTransaction() const { return ownTransaction_; }

  private:
    // Ready: not yet sent. Reading: rows being passed. Over: finished, failed or stopped.
    enum class State { Ready, Reading, Over };

    int Start(DbError& error);
    // The next batch from the open cursor; the cursor is closed once it is empty.
    bool Fetch(const char* how);
    void CloseCursor();
    void Stop();
    void Describe(const PGresult* result);
    void Keep(PGresult* batch);

    PostgresEngine& engine_;
    std::string sql_;
    bool query_;
    bool changesSchema_;
    bool transactionControl_;
    State state_ = State::Ready;
    std::string cursor_;           // open while rows may still come
    bool ownTransaction_ = false;  // the cursor's read transaction is its own
    bool described_ = false;
    std::vector<std::string> names_;
    std::vector<FieldType> types_;
    std::deque<PGresult*> batches_;  // the rows read, not yet passed
    // Next increments this before looking, so -1 means "before the first row".
    int row_ = -1;                   // the current row of batches_.front()
};

// Runs only once per statement, so a restarted statement does not add its column names and kinds a
// second time.
void PostgresStatement::Describe(const PGresult* result) {
    if (described_) {
        return;
    }
    described_ = true;
    for (int c = 0; c < PQnfields(result); ++c) {
        names_.emplace_back(PQfname(result, c));
        types_.push_back(engine_.ColumnKind(result, c));
    }
}

// Empty batches are freed at once, so every batch kept has a row 0, which Next relies on when it
// moves to the next batch.
void PostgresStatement::Keep(PGresult* batch) {
    if (PQntuples(batch) > 0) {
        batches_.push_back(batch);
    } else {
        PQclear(batch);
    }
}

int PostgresStatement::Start(DbError& error) {
    // The connection carries one command at a time: another query's cursor is drained and a
    // pending read end answered before this text goes out.
    engine_.LetOthersSend();
    // INTRANS means a change is open and idle; a query then declares its cursor inside it instead
    // of opening its own read transaction.
    const bool inChange = PQtransactionStatus(engine_.connection_) == PQTRANS_INTRANS;
    // Statements that begin or end transactions get no savepoint in front of them.
    const bool guarded = inChange && !transactionControl_;
    std::string text = engine_.Prefix(guarded);
    if (query_) {
        // Numbered from the engine's counter, so each statement's cursor has its own name on the
        // connection: tarvex_rows_1, tarvex_rows_2 and so on.
        cursor_ = "tarvex_rows_" + std::to_string(++engine_.cursors_);
        ownTransaction_ = !inChange;
        // E.g. "BEGIN READ ONLY; DECLARE tarvex_rows_3 NO SCROLL CURSOR FOR SELECT ...; FETCH 64
        // FROM tarvex_rows_3": the first 64 rows come back in the same round trip.
        text += (ownTransaction_ ? "BEGIN READ ONLY; DECLARE " : "DECLARE ") + cursor_ +
                " NO SCROLL CURSOR FOR " + sql_ + "; FETCH " + std::to_string(kFirstBatch) +
                " FROM " + cursor_;
    } else {
        text += sql_;
    }
    if (PQsendQuery(engine_.connection_, text.c_str()) != 1) {
        error = ErrorOf(nullptr, engine_.connection_);
        cursor_.clear();
        return error.number;
    }
    // The results of the statements sent: the last one is the statement's own.
    PGresult* last = nullptr;
    PGresult* failure = nullptr;
    // libpq needs every result read, up to the null, before another command is sent. The first
    // failure is kept and later results freed; among successes only the latest is kept, so `last`
    // ends as the FETCH or the statement's own result.
    while (PGresult* result = PQgetResult(engine_.connection_)) {
        const auto status = PQresultStatus(result);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && failure == nullptr) {
            failure = result;
            continue;
        }
        if (failure != nullptr) {
            PQclear(result);
            continue;
        }
        PQclear(last);
        last = result;
    }
    if (failure != nullptr) {
        error = ErrorOf(failure, engine_.connection_);
        PQclear(failure);
        PQclear(last);
        DbError ignored;
        // With its own transaction the whole read is undone; inside a change, going back to the
        // savepoint undoes only this statement and leaves the change usable.
        if (ownTransaction_) {
            engine_.Run("ROLLBACK", ignored);
        } else if (guarded) {
            engine_.Run("ROLLBACK TO SAVEPOINT tarvex_statement", ignored);
        }
        cursor_.clear();
        ownTransaction_ = false;
        return error.number;
    }
    if (transactionControl_) {
        // After a transaction statement the engine's savepoint is no longer treated as open, so
        // the next guarded statement does not release it.
        engine_.savepointOpen_ = false;
        // A change the server had to give up ends in "ROLLBACK" even when asked to
        // commit: nothing of it is stored.
        if (last != nullptr && IsWord(FirstWord(sql_), "COMMIT") &&
            std::strcmp(PQcmdStatus(last), "ROLLBACK") == 0) {
            PQclear(last);
            error = {dberr::kOther, "PostgreSQL", "The change was rolled back."};
            return error.number;
        }
    }
    if (!query_) {
        if (last != nullptr && PQresultStatus(last) == PGRES_COMMAND_OK) {
            // PQcmdTuples gives the count as text, e.g. "3" after an UPDATE of three rows; "" for
            // commands without one, which atoll reads as 0.
            engine_.changedRows_ = std::atoll(PQcmdTuples(last));
        }
        PQclear(last);
        // Runs after every CREATE, ALTER or DROP that succeeded, so ColumnKind and the counter
        // triggers follow the new schema.
        if (changesSchema_) {
            engine_.AfterSchemaChange();
        }
        return 0;
    }
    Describe(last);
    // A full first batch may leave more rows; a shorter one means the cursor is exhausted and
    // closed now. Exactly 64 rows leaves it open until the next Fetch returns none.
    const bool more = PQntuples(last) == kFirstBatch;
    Keep(last);
    if (more) {
        // Marks this statement as holding the open cursor, so any other use of the connection
        // first reads the rest of its rows.
        engine_.reading_ = this;
    } else {
        CloseCursor();
    }
    return 0;
}

bool PostgresStatement::Fetch(const char* how) {
    if (cursor_.empty()) {
        return false;
    }
    // An end of read sent without waiting must be answered before PQexec can send.
    engine_.TakeEndOfRead();
    PGresult* batch =
        PQexec(engine_.connection_, ("FETCH " + std::string(how) + " FROM " + cursor_).c_str());
    if (PQresultStatus(batch) != PGRES_TUPLES_OK) {
        PQclear(batch);
        CloseCursor();  // a failure past the opening reaches no caller: no more rows
        return false;
    }
    // "ALL" reads every remaining row; a batch of exactly kBatch (256) rows may still leave more.
    const bool more = std::strcmp(how, "ALL") != 0 && PQntuples(batch) == kBatch;
    const bool any = PQntuples(batch) > 0;
    Keep(batch);
    if (!more) {
        CloseCursor();
    }
    return any;
}

// reading_ is cleared first, so the engine never asks a statement with no open cursor to read to
// the end.
void PostgresStatement::CloseCursor() {
    if (engine_.reading_ == this) {
        engine_.reading_ = nullptr;
    }
    if (cursor_.empty()) {
        return;
    }
    if (!ownTransaction_) {
        // Inside a change the cursor is closed with the next statement sent (or
        // by the change's end): no round trip of its own.
        engine_.pendingCloses_ += "CLOSE " + cursor_ + "; ";
        cursor_.clear();
        return;
    }
    // CLOSE and COMMIT go out without waiting; the next use of the connection takes the answer.
    engine_.EndReadSoon(cursor_);
    cursor_.clear();
    ownTransaction_ = false;
}

void PostgresStatement::ReadToTheEnd() {
    // The rest of the rows are held in batches_ and Next still passes them in order, from memory.
    Fetch("ALL");
}

void PostgresStatement::Stop() {
    CloseCursor();
    for (PGresult* batch : batches_) {
        PQclear(batch);
    }
    batches_.clear();
    row_ = -1;
    state_ = State::Over;
}

DbStatement::Step PostgresStatement::Next(DbError& error) {
    if (state_ == State::Ready) {
        // Stop has already freed any earlier batches, so clearing here frees nothing.
        batches_.clear();
        row_ = -1;
        if (Start(error) != 0) {
            state_ = State::Over;
            return Step::Failed;
        }
        state_ = State::Reading;
    }
    if (state_ == State::Over) {
        return Step::Done;
    }
    ++row_;
    // Drops used-up batches: with a front batch of 64 rows, row_ going from 63 to 64 frees it and
    // row_ becomes 0 in the next batch.
    while (!batches_.empty() && row_ >= PQntuples(batches_.front())) {
        PQclear(batches_.front());
        batches_.pop_front();
        row_ = 0;
    }
    // Nothing buffered: fetch 256 more; Fetch returns false once the cursor is closed.
    if (batches_.empty() && Fetch(std::to_string(kBatch).c_str())) {
        row_ = 0;
    }
    if (batches_.empty()) {
        state_ = State::Over;
        return Step::Done;
    }
    return Step::Row;
}

FieldValue PostgresStatement::Field(int column) const {
    // With no current row, or a column out of range, the result is a default FieldValue.
    if (batches_.empty() || row_ < 0 || column < 0 || column >= ColumnCount()) {
        return {};
    }
    return FieldAt(batches_.front(), row_, column, types_[static_cast<size_t>(column)]);
}

FieldType PostgresEngine::ColumnKind(const PGresult* result, int column) const {
    switch (PQftype(result, column)) {
        case kBool:
            return FieldType::YesNo;
        case kInt2:
            // A smallint is Yes/No only when its (table, attribute number) is in yesNoColumns_; a
            // computed column has no table and reads as Short.
            return IsYesNoColumn(PQftable(result, column), PQftablecol(result, column))
                       ? FieldType::YesNo
                       : FieldType::Short;
        case kInt4:
        case kInt8:
            return FieldType::Long;
        case kFloat4:
            return FieldType::Single;
        case kFloat8:
            return FieldType::Double;
        case kNumeric:
            // Only numeric(19,4) reads as Currency; any other precision or scale reads as Double.
            return PQfmod(result, column) == kCurrencyModifier ? FieldType::Currency
                                                               : FieldType::Double;
        case kDate:
        case kTimestamp:
            return FieldType::Date;
        default:
            return FieldType::Text;
    }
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
        // The missing database is told apart from other failures by the server's message text: 0
        // is returned, with the message shown only when asked.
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
    // The engine owns the connection from here; resetting it on failure closes the connection in
    // the destructor.
    engine.reset(opened);
    // lock_timeout comes from CDbConnection's lock timeout, DateStyle ISO fixes the date text that
    // FieldAt keeps, and readOnly makes every transaction read-only by default.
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
    // Loaded before any statement, so ColumnKind knows the Yes/No columns from the first result.
    opened->LoadYesNoColumns();
    return 1;
}

PostgresEngine::~PostgresEngine() {
    PQfinish(connection_);
}

void PostgresEngine::LetOthersSend() {
    if (reading_ != nullptr) {
        reading_->ReadToTheEnd();
        reading_ = nullptr;
    }
    TakeEndOfRead();
}

void PostgresEngine::EndReadSoon(const std::string& cursor) {
    // Only one end can be pending at a time, so an earlier one is answered first.
    TakeEndOfRead();
    if (PQsendQuery(connection_, ("CLOSE " + cursor + "; COMMIT").c_str()) == 1) {
        // The flag is set only when the text was sent, so TakeEndOfRead waits only for what is
        // there.
        endingRead_ = true;
    }
}

void PostgresEngine::TakeEndOfRead() {
    if (!endingRead_) {
        return;
    }
    endingRead_ = false;
    bool failed = false;
    while (PGresult* result = PQgetResult(connection_)) {
        // Every result is read to the null; a failed CLOSE or COMMIT may leave the connection in a
        // transaction, which the ROLLBACK below ends.
        failed = failed || PQresultStatus(result) != PGRES_COMMAND_OK;
        PQclear(result);
    }
    if (failed && PQtransactionStatus(connection_) != PQTRANS_IDLE) {
        PQclear(PQexec(connection_, "ROLLBACK"));
    }
}

std::string PostgresEngine::Prefix(bool guarded) {
    // Queued closes go out ahead of the next statement in the same round trip, e.g. "CLOSE
    // tarvex_rows_2; RELEASE SAVEPOINT tarvex_statement; SAVEPOINT tarvex_statement; ". The clear
    // is needed because a moved-from string is only valid, not known to be empty.
    std::string text = std::move(pendingCloses_);
    pendingCloses_.clear();
    if (guarded) {
        // Inside a change a failed statement is taken back alone, as on the file.
        text += savepointOpen_ ? "RELEASE SAVEPOINT tarvex_statement; " : "";
        text += "SAVEPOINT tarvex_statement; ";
        savepointOpen_ = true;
    }
    return text;
}

int PostgresEngine::Run(const char* sql, DbError& error) {
    LetOthersSend();
    const std::string text = Prefix(false) + sql;
    // Engine statements always see the prefix, so queued closes never stay behind a Run.
    PGresult* result = PQexec(connection_, text.c_str());
    const auto status = PQresultStatus(result);
    int number = 0;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        error = ErrorOf(result, connection_);
        number = error.number;
    }
    PQclear(result);
    return number;
}

// The DO block ignores duplicate_object and the function is created or replaced, so the setup can
// be run on a database that already has them. The trigger function reads the column named by its
// second argument from the new row and, when that value exceeds the sequence's last value (0 when
// never used), moves the sequence to it: inserting 50 while the sequence is at 10 makes the next
// generated number 51.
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
    // Finds identity columns of the current schema whose table has no tarvex_counter trigger yet,
    // only when the function exists; names and sequence come back quoted so the built text is
    // valid SQL. LoadYesNoColumns has already freed the connection.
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
            // The sequence becomes TG_ARGV[0] and the column name TG_ARGV[1] of the trigger
            // function.
            triggers.push_back(std::string("CREATE TRIGGER tarvex_counter BEFORE INSERT ON ") +
                               PQgetvalue(result, r, 0) +
                               " FOR EACH ROW EXECUTE FUNCTION tarvex_counter(" +
                               PQgetvalue(result, r, 2) + ", " + PQgetvalue(result, r, 1) + ")");
        }
    }
    PQclear(result);
    for (const auto& trigger : triggers) {
        DbError ignored;
        // A trigger that cannot be made is skipped; the schema change itself has already
        // succeeded.
        Run(trigger.c_str(), ignored);
    }
}

void PostgresEngine::LoadYesNoColumns() {
    // Cleared first, so columns of dropped tables stop counting.
    yesNoColumns_.clear();
    LetOthersSend();
    PGresult* result = PQexec(connection_,
                              "SELECT a.attrelid, a.attnum FROM pg_attribute a "
                              "JOIN pg_type t ON t.oid = a.atttypid "
                              "WHERE t.typname = 'yesno' AND NOT a.attisdropped");
    if (PQresultStatus(result) == PGRES_TUPLES_OK) {
        for (int r = 0; r < PQntuples(result); ++r) {
            // Keyed by (table oid, attribute number), the same pair PQftable and PQftablecol give
            // for a result's column.
            yesNoColumns_.insert(
                {static_cast<unsigned>(std::strtoul(PQgetvalue(result, r, 0), nullptr, 10)),
                 std::atoi(PQgetvalue(result, r, 1))});
        }
    }
    PQclear(result);
}

namespace {

// The server's text of one statement of Jet SQL: translated, one statement only,
// its closing ";" taken off; nothing (and `error`) when it cannot be.
std::optional<std::string> ServerStatement(const std::string& jetSql, DbError& error) {
    const auto sql = TranslateJetSql(jetSql, SqlDialect::Postgres);
    if (!sql) {
        error = {dberr::kSyntax, "PostgreSQL", "Syntax error in string in query expression."};
        return std::nullopt;
    }
    // The check is on the Jet text, before the translation takes anything off.
    if (MoreThanOneStatement(jetSql)) {
        error = {dberr::kTrailingCharacters, "PostgreSQL",
                 "Characters found after end of SQL statement."};
        return std::nullopt;
    }
    // A closing ";" ends the statement here too.
    auto text = *sql;
    // E.g. "SELECT 1 ;  " becomes "SELECT 1", so the text fits inside "DECLARE ... FOR ...;
    // FETCH".
    while (!text.empty() &&
           (text.back() == ';' || std::isspace(static_cast<unsigned char>(text.back())))) {
        text.pop_back();
    }
    // Text such as ";" alone is empty once stripped.
    if (FirstWord(text).empty()) {
        error = {dberr::kSyntax, "PostgreSQL", "The statement is empty."};
        return std::nullopt;
    }
    return text;
}

}  // namespace

int PostgresEngine::Prepare(const std::string& jetSql, std::unique_ptr<DbStatement>& statement,
                            DbError& error) {
    const auto text = ServerStatement(jetSql, error);
    if (!text) {
        return error.number;
    }
    const auto first = FirstWord(*text);
    // A statement counts as changing the schema only when it starts with CREATE, ALTER or DROP.
    const bool changesSchema =
        IsWord(first, "CREATE") || IsWord(first, "ALTER") || IsWord(first, "DROP");
    bool control = false;
    // END is the server's other word for COMMIT.
    for (const char* word : {"BEGIN", "COMMIT", "ROLLBACK", "SAVEPOINT", "RELEASE", "END"}) {
        control = control || IsWord(first, word);
    }
    const bool query = IsWord(first, "SELECT");
    // Nothing is sent yet; the first Next sends it.
    statement = std::make_unique<PostgresStatement>(*this, *text, query, changesSchema, control);
    return 0;
}

bool PostgresEngine::RunQueriesTogether(const std::vector<std::string>& jetSqls,
                                        std::vector<QueryRows>& results) {
    std::string queries;
    for (const auto& jetSql : jetSqls) {
        DbError ignored;
        const auto text = ServerStatement(jetSql, ignored);
        // Any query that cannot be translated, or is not a SELECT, returns false before anything
        // is sent, so the caller runs each alone.
        if (!text || !IsWord(FirstWord(*text), "SELECT")) {
            return false;
        }
        queries += *text + "; ";
    }
    LetOthersSend();
    const bool inChange = PQtransactionStatus(connection_) == PQTRANS_INTRANS;
    // Outside a change the queries sent together are one read transaction of
    // their own; inside one, their failure is taken back alone.
    const std::string text = Prefix(inChange) + queries;
    if (PQsendQuery(connection_, text.c_str()) != 1) {
        return false;
    }
    std::vector<QueryRows> read;
    bool failed = false;
    // Every result is read to the null even after a failure, so the connection is free afterwards.
    while (PGresult* result = PQgetResult(connection_)) {
        const auto status = PQresultStatus(result);
        failed = failed || (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK);
        if (!failed && status == PGRES_TUPLES_OK) {
            auto& rows = read.emplace_back();
            std::vector<FieldType> kinds;
            for (int c = 0; c < PQnfields(result); ++c) {
                rows.names.emplace_back(PQfname(result, c));
                kinds.push_back(ColumnKind(result, c));
            }
            for (int r = 0; r < PQntuples(result); ++r) {
                auto& row = rows.rows.emplace_back();
                for (int c = 0; c < PQnfields(result); ++c) {
                    row.push_back(FieldAt(result, r, c, kinds[static_cast<size_t>(c)]));
                }
            }
        }
        PQclear(result);
    }
    // Each query must give one row set: two sets for three queries counts as a failure.
    if (failed || read.size() != jetSqls.size()) {
        DbError ignored;
        if (inChange) {
            // Inside a change, going back to the savepoint undoes the failed queries alone and
            // leaves the change usable.
            Run("ROLLBACK TO SAVEPOINT tarvex_statement", ignored);
        }
        return false;
    }
    results = std::move(read);
    return true;
}

void PostgresEngine::Release(const std::string&, std::unique_ptr<DbStatement> statement) {
    // The text is not needed here; destroying the statement runs Stop.
    statement.reset();  // stops it when it still streams
}

bool PostgresEngine::InTransaction() const {
    // A query's own read transaction is no change of the caller's.
    if (reading_ != nullptr && reading_->OwnsTransaction()) {
        return false;
    }
    const auto status = PQtransactionStatus(connection_);
    // INERROR also counts, so the caller still ends a change whose statement failed.
    return status == PQTRANS_INTRANS || status == PQTRANS_INERROR;
}

int PostgresEngine::BeginWrite(DbError& error) {
    // A new transaction has no savepoint yet.
    savepointOpen_ = false;
    // BEGIN and the lock go in one round trip; the lock is held until the transaction ends, and
    // lock_timeout bounds the wait. On failure, ROLLBACK leaves no half-begun transaction.
    if (Run((std::string("BEGIN; ") + kTakeWriteLock).c_str(), error) != 0) {
        DbError ignored;
        Run("ROLLBACK", ignored);
        return error.number;
    }
    return 0;
}

}  // namespace tarvex
