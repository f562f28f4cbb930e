// libpq and what it brings (LDAP, which initialises GnuTLS as it loads, Kerberos, OpenSSL) take about
// 9 ms to load at every start, and the window opens no connection at start. So the program is not
// linked to it: each libpq function it uses is defined here and passes its call on to the library,
// which is opened at the first call (the first connection, or the connection dialog's defaults).
#include <libpq-fe.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace {
// Ends the program instead of returning an error: the forwarders below have libpq's own
// signatures, which leave no room to report a library that failed to open. `what` is either the
// loader's message or the name of a function not found.
[[noreturn]] void Unusable(const char* what)
{
    std::fprintf(stderr, "tovalin: the PostgreSQL client library cannot be used: %s\n", what);
    std::abort();
}

// The initialiser of a function's static runs once even when several threads make the first call
// together, so the library is opened a single time. The handle is never closed, because the
// pointers that each forwarder keeps point into the library until the program ends.
void* Libpq()
{
    static void* const library = [] {
        // RTLD_NOW binds every symbol here, so a library that cannot be fully linked fails with a
        // message now and not in the middle of a later call. RTLD_LOCAL keeps its names out of the
        // global scope.
        void* handle = dlopen("libpq.so.5", RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            Unusable(dlerror());
        return handle;
    }();
    return library;
}

// `Function` comes from the header's declaration through decltype, so the compiler checks
// arguments and result; that the library has the name is found out only at the first call.
template <typename Function>
Function Resolved(const char* name)
{
    // The search covers the opened library and its dependencies, so it finds libpq's function and
    // not the forwarder of the same name here, which would call itself forever.
    void* address = dlsym(Libpq(), name);
    if (!address)
        Unusable(name);
    return reinterpret_cast<Function>(address);
}
} // namespace

// Looked up once, at the first call of each.
#define FORWARD(name, ...)                                                                                   \
    static const auto function = Resolved<decltype(&name)>(#name);                                            \
    return function(__VA_ARGS__)

extern "C" {
// The first call resolves "PQbackendPID" and keeps the pointer in a static of this function; later
// calls go straight through it.
int PQbackendPID(const PGconn* conn)
{
    FORWARD(PQbackendPID, conn);
}

int PQcancel(PGcancel* cancel, char* errbuf, int errbufsize)
{
    FORWARD(PQcancel, cancel, errbuf, errbufsize);
}

void PQclear(PGresult* res)
{
    FORWARD(PQclear, res);
}

char* PQcmdStatus(PGresult* res)
{
    FORWARD(PQcmdStatus, res);
}

// Needs no connection, so it can be the call that opens the library.
PQconninfoOption* PQconndefaults()
{
    FORWARD(PQconndefaults);
}

PostgresPollingStatusType PQconnectPoll(PGconn* conn)
{
    FORWARD(PQconnectPoll, conn);
}

PGconn* PQconnectStartParams(const char* const* keywords, const char* const* values, int expand_dbname)
{
    FORWARD(PQconnectStartParams, keywords, values, expand_dbname);
}

PGconn* PQconnectdbParams(const char* const* keywords, const char* const* values, int expand_dbname)
{
    FORWARD(PQconnectdbParams, keywords, values, expand_dbname);
}

int PQconnectionUsedPassword(const PGconn* conn)
{
    FORWARD(PQconnectionUsedPassword, conn);
}

PQconninfoOption* PQconninfo(PGconn* conn)
{
    FORWARD(PQconninfo, conn);
}

// Frees the lists from both PQconndefaults and PQconninfo.
void PQconninfoFree(PQconninfoOption* connOptions)
{
    FORWARD(PQconninfoFree, connOptions);
}

int PQconsumeInput(PGconn* conn)
{
    FORWARD(PQconsumeInput, conn);
}

char* PQdb(const PGconn* conn)
{
    FORWARD(PQdb, conn);
}

int PQenterPipelineMode(PGconn* conn)
{
    FORWARD(PQenterPipelineMode, conn);
}

char* PQerrorMessage(const PGconn* conn)
{
    FORWARD(PQerrorMessage, conn);
}

PGresult* PQexec(PGconn* conn, const char* query)
{
    FORWARD(PQexec, conn, query);
}

PGresult* PQexecParams(PGconn* conn, const char* command, int nParams, const Oid* paramTypes, const char* const* paramValues, const int* paramLengths, const int* paramFormats, int resultFormat)
{
    FORWARD(PQexecParams, conn, command, nParams, paramTypes, paramValues, paramLengths, paramFormats, resultFormat);
}

// Succeeds only once every result has been read, hence LookupPipeline::finish() reads up to the
// sync before calling it.
int PQexitPipelineMode(PGconn* conn)
{
    FORWARD(PQexitPipelineMode, conn);
}

void PQfinish(PGconn* conn)
{
    FORWARD(PQfinish, conn);
}

int PQflush(PGconn* conn)
{
    FORWARD(PQflush, conn);
}

char* PQfname(const PGresult* res, int field_num)
{
    FORWARD(PQfname, res, field_num);
}

void PQfreeCancel(PGcancel* cancel)
{
    FORWARD(PQfreeCancel, cancel);
}

void PQfreemem(void* ptr)
{
    FORWARD(PQfreemem, ptr);
}

int PQfsize(const PGresult* res, int field_num)
{
    FORWARD(PQfsize, res, field_num);
}

Oid PQftype(const PGresult* res, int field_num)
{
    FORWARD(PQftype, res, field_num);
}

PGcancel* PQgetCancel(PGconn* conn)
{
    FORWARD(PQgetCancel, conn);
}

int PQgetCopyData(PGconn* conn, char**buffer, int async)
{
    FORWARD(PQgetCopyData, conn, buffer, async);
}

// In pipeline mode a null result ends one step, not the whole pipeline; a result that is not null
// belongs to the caller.
PGresult* PQgetResult(PGconn* conn)
{
    FORWARD(PQgetResult, conn);
}

int PQgetisnull(const PGresult* res, int tup_num, int field_num)
{
    FORWARD(PQgetisnull, res, tup_num, field_num);
}

int PQgetlength(const PGresult* res, int tup_num, int field_num)
{
    FORWARD(PQgetlength, res, tup_num, field_num);
}

char* PQgetvalue(const PGresult* res, int tup_num, int field_num)
{
    FORWARD(PQgetvalue, res, tup_num, field_num);
}

char* PQhost(const PGconn* conn)
{
    FORWARD(PQhost, conn);
}

char* PQhostaddr(const PGconn* conn)
{
    FORWARD(PQhostaddr, conn);
}

// Also parses input already read, which can call the notice processor; LookupPipeline::send()
// calls it for that effect alone.
int PQisBusy(PGconn* conn)
{
    FORWARD(PQisBusy, conn);
}

PGresult* PQmakeEmptyPGresult(PGconn* conn, ExecStatusType status)
{
    FORWARD(PQmakeEmptyPGresult, conn, status);
}

int PQnfields(const PGresult* res)
{
    FORWARD(PQnfields, res);
}

int PQntuples(const PGresult* res)
{
    FORWARD(PQntuples, res);
}

const char* PQparameterStatus(const PGconn* conn, const char* paramName)
{
    FORWARD(PQparameterStatus, conn, paramName);
}

char* PQpass(const PGconn* conn)
{
    FORWARD(PQpass, conn);
}

int PQpipelineSync(PGconn* conn)
{
    FORWARD(PQpipelineSync, conn);
}

char* PQport(const PGconn* conn)
{
    FORWARD(PQport, conn);
}

int PQputCopyEnd(PGconn* conn, const char* errormsg)
{
    FORWARD(PQputCopyEnd, conn, errormsg);
}

char* PQresultErrorField(const PGresult* res, int fieldcode)
{
    FORWARD(PQresultErrorField, res, fieldcode);
}

char* PQresultErrorMessage(const PGresult* res)
{
    FORWARD(PQresultErrorMessage, res);
}

ExecStatusType PQresultStatus(const PGresult* res)
{
    FORWARD(PQresultStatus, res);
}

int PQsendFlushRequest(PGconn* conn)
{
    FORWARD(PQsendFlushRequest, conn);
}

int PQsendQuery(PGconn* conn, const char* query)
{
    FORWARD(PQsendQuery, conn, query);
}

// Pipeline mode refuses PQsendQuery, so LookupPipeline queues even its texts without parameters
// through this one.
int PQsendQueryParams(PGconn* conn, const char* command, int nParams, const Oid* paramTypes, const char* const* paramValues, const int* paramLengths, const int* paramFormats, int resultFormat)
{
    FORWARD(PQsendQueryParams, conn, command, nParams, paramTypes, paramValues, paramLengths, paramFormats, resultFormat);
}

// Returns the previous processor but not its argument, so whoever restores one must know what
// argument it needs.
PQnoticeProcessor PQsetNoticeProcessor(PGconn* conn, PQnoticeProcessor proc, void* arg)
{
    FORWARD(PQsetNoticeProcessor, conn, proc, arg);
}

int PQsetResultAttrs(PGresult* res, int numAttributes, PGresAttDesc* attDescs)
{
    FORWARD(PQsetResultAttrs, res, numAttributes, attDescs);
}

int PQsetSingleRowMode(PGconn* conn)
{
    FORWARD(PQsetSingleRowMode, conn);
}

int PQsetnonblocking(PGconn* conn, int arg)
{
    FORWARD(PQsetnonblocking, conn, arg);
}

int PQsetvalue(PGresult* res, int tup_num, int field_num, char* value, int len)
{
    FORWARD(PQsetvalue, res, tup_num, field_num, value, len);
}

int PQsocket(const PGconn* conn)
{
    FORWARD(PQsocket, conn);
}

ConnStatusType PQstatus(const PGconn* conn)
{
    FORWARD(PQstatus, conn);
}

// A lost connection gives PQTRANS_UNKNOWN, which is not PQTRANS_IDLE either.
PGTransactionStatusType PQtransactionStatus(const PGconn* conn)
{
    FORWARD(PQtransactionStatus, conn);
}

char* PQuser(const PGconn* conn)
{
    FORWARD(PQuser, conn);
}
}
