/*
 * Runs a statement, gathers its rows in a RowStore and moves a cursor over them in server order or
 * through a sorted list of row numbers. An open calls beforeOpen, closes the old result, fills a
 * new store (through Stream, or from a result in hand) and ends in settleOpened(), which resets
 * the cursor and applies the kept order. Cursor positions count in the displayed order;
 * physicalRow() turns them into store rows when a value is read. notifyReset() and notifyMoved()
 * hold news back while controls are disabled, whereas Stream's signals go out regardless.
 */
#include "db/PgQuery.h"

#include "db/DbError.h"
#include "db/PgConnection.h"
#include "db/ResultCollector.h"
#include "db/ResultOrder.h"

#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>

PgQuery::PgQuery(PgConnection& connection, QObject* parent) : QObject(parent), connection_(connection)
{
    // This can run while openWith() is still inside stream(), which is why its handler compares
    // rows_ with its own store.
    connect(&connection_, &PgConnection::closing, this, &PgQuery::close);
}

PgQuery::~PgQuery() = default;

namespace {
// The grid hears of new rows at most this often while they arrive: often enough that the scroll bar
// moves smoothly, seldom enough that telling it costs nothing next to reading the rows.
constexpr qint64 kArrivalNoticeMs = 40;
} // namespace

// Takes the rows of the arriving result into the query's store and tells the bound grid about them:
// the first rows at once, later ones at most every few dozen milliseconds, and rows that arrived just
// before a pause of the server as soon as that interval is over.
class PgQuery::Stream final : public RowSink {
public:
    Stream(PgQuery& query, RowStore& store) : query_(query), store_(store)
    {
        pending_.setSingleShot(true);
        QObject::connect(&pending_, &QTimer::timeout, [this] { notice(); });
    }

    void begin(const PGresult* description) override
    {
        // A timer left running would silence the first rows of this result, since caughtUp() does
        // nothing while one is active.
        pending_.stop();
        store_.setColumns(description);
        query_.takeColumns();
        noticed_ = 0;
        shown_ = true;
        Q_EMIT query_.streamStarted();
    }
    void rows(const PGresult* result) override { store_.appendRows(result); }
    // Returns true when a notice went out during this call, false when there was nothing new or it
    // was put off to the timer.
    bool caughtUp() override
    {
        if (store_.rowCount() == noticed_ || pending_.isActive())
            return false;
        const qint64 since = sinceNotice_.isValid() ? sinceNotice_.elapsed() : kArrivalNoticeMs;
        if (noticed_ == 0 || since >= kArrivalNoticeMs)
            return notice();
        // Here since is below the interval: 15 ms after the last notice the timer is set to 25 ms.
        pending_.start(int(kArrivalNoticeMs - since));
        return false;
    }
    bool shown() const { return shown_; }

private:
    bool notice()
    {
        pending_.stop();
        if (store_.rowCount() == noticed_)
            return false;
        // Recorded before the signal, so a slot that leads back here finds nothing new to tell.
        noticed_ = store_.rowCount();
        sinceNotice_.start();
        Q_EMIT query_.rowsArrived(noticed_);
        return true;
    }

    PgQuery& query_;
    // Borrowed: openWith() keeps its own hold on the store for as long as the Stream lives, even
    // if close() lets go of rows_.
    RowStore& store_;
    QTimer pending_;
    QElapsedTimer sinceNotice_;
    int noticed_ = 0;
    // Set once streamStarted has gone out; from then on a failed open has to be taken back with
    // streamAbandoned.
    bool shown_ = false;
};

void PgQuery::open()
{
    openWith(false);
}

void PgQuery::openSingle()
{
    openWith(true);
}

void PgQuery::takeColumns()
{
    displayWidths_.assign(std::size_t(fieldCount()), 0);
    for (int field = 0; field < fieldCount(); ++field) {
        // A size of 4 gives 10 characters and 8 gives 16; zero or a negative size gives 20.
        const int size = rows_->columns()[std::size_t(field)].size;
        displayWidths_[std::size_t(field)] = size > 0 ? std::max(size * 2, 10) : 20;
    }
    if (columnsKnown)
        columnsKnown();
}

void PgQuery::openWith(bool single)
{
    if (beforeOpen)
        beforeOpen();
    // This also empties order_, so arriving rows are read in server order and not through row
    // numbers of the previous result.
    close();
    const auto store = std::make_shared<RowStore>();
    Stream stream(*this, *store);
    // Set before the rows arrive, because takeColumns() and a grid following the stream read
    // through rows_.
    rows_ = store;
    streaming_ = true;
    StatementOutcome outcome;
    try {
        outcome = connection_.stream(
            sql_, single ? PgConnection::Protocol::Extended : PgConnection::Protocol::Simple, stream);
    } catch (...) {
        streaming_ = false;
        // The connection may have closed the query already, when the server went away.
        if (rows_ == store) {
            rows_.reset();
            displayWidths_.clear();
            position_ = 0;
            bof_ = eof_ = true;
        }
        if (stream.shown())
            Q_EMIT streamAbandoned();
        throw;
    }
    // Must precede settleOpened(): applyOrder() returns without sorting or notifying while this is
    // set.
    streaming_ = false;
    commandTag_ = outcome.commandTag;
    endedTransaction_ = outcome.endedTransaction;
    returnedRows_ = outcome.result && PQresultStatus(outcome.result.get()) == PGRES_TUPLES_OK;
    if (!returnedRows_) {
        // The text ended with something other than rows: whatever rows came before are not its answer.
        store->clear();
        displayWidths_.clear();
        if (stream.shown())
            Q_EMIT streamAbandoned();
    }
    store->finish();
    settleOpened();
}

// The result is only read and stays the caller's. Null opens an empty result with an empty command
// tag, and active() is still true.
void PgQuery::openFrom(const QString& sql, const PGresult* result)
{
    if (beforeOpen)
        beforeOpen();
    close();
    sql_ = sql;
    const auto store = std::make_shared<RowStore>();
    rows_ = store;
    returnedRows_ = result && PQresultStatus(result) == PGRES_TUPLES_OK;
    commandTag_ = result ? QString::fromUtf8(PQcmdStatus(const_cast<PGresult*>(result))) : QString();
    endedTransaction_ = false;
    if (returnedRows_) {
        store->setColumns(result);
        takeColumns();
        store->appendRows(result);
    }
    store->finish();
    settleOpened();
}

// A kept name is looked up again, as its column may stand elsewhere in the new result. A kept
// number is used as it is, or dropped when too large: 5 with three fields becomes -1, which still
// sends the reset.
void PgQuery::settleOpened()
{
    position_ = 0;
    bof_ = true;
    eof_ = isEmpty();
    // Putting the rows in order tells the grid itself; telling it again would reset it twice.
    if (!orderFieldName_.isEmpty())
        setIndexFieldNames(orderFieldName_);
    else if (orderColumn_ >= 0)
        setOrderColumn(orderColumn_ < fieldCount() ? orderColumn_ : -1);
    else
        notifyReset();
}

// The text and the chosen order survive for the next open. Fields are cleared before the notice,
// because its slots read them.
void PgQuery::close()
{
    if (!rows_)
        return;
    rows_.reset();
    order_.clear();
    displayWidths_.clear();
    commandTag_.clear();
    returnedRows_ = false;
    position_ = 0;
    bof_ = eof_ = true;
    notifyReset();
}

int PgQuery::recordCount() const
{
    return rows_ ? rows_->rowCount() : 0;
}

void PgQuery::first()
{
    if (isEmpty())
        return;
    position_ = 0;
    bof_ = true;
    eof_ = false;
    notifyMoved();
}

void PgQuery::last()
{
    if (isEmpty())
        return;
    position_ = recordCount() - 1;
    eof_ = true;
    bof_ = false;
    notifyMoved();
}

void PgQuery::next()
{
    if (isEmpty())
        return;
    // On the last row the cursor stays and no signal goes out: with three rows, next() at position
    // 2 just raises EOF. Arriving on position 2 leaves EOF false.
    if (position_ >= recordCount() - 1) {
        eof_ = true;
        return;
    }
    ++position_;
    bof_ = eof_ = false;
    notifyMoved();
}

void PgQuery::prior()
{
    if (isEmpty())
        return;
    if (position_ <= 0) {
        bof_ = true;
        return;
    }
    --position_;
    bof_ = eof_ = false;
    notifyMoved();
}

void PgQuery::moveTo(int position)
{
    // Choosing the current row again changes neither flags nor position, so a grid answering
    // currentMoved with moveTo() causes no loop.
    if (isEmpty() || position < 0 || position >= recordCount() || position == position_)
        return;
    position_ = position;
    bof_ = eof_ = false;
    notifyMoved();
}

int PgQuery::fieldCount() const
{
    return rows_ ? rows_->columnCount() : 0;
}

QString PgQuery::fieldName(int field) const
{
    return QString::fromUtf8(rows_->columns()[std::size_t(field)].name);
}

unsigned PgQuery::fieldType(int field) const
{
    return rows_->columns()[std::size_t(field)].type;
}

QString PgQuery::asString(int field) const
{
    if (isEmpty())
        return {};
    const std::string_view value = rows_->value(physicalRow(), field);
    return QString::fromUtf8(value.data(), qsizetype(value.size()));
}

// NULL, no current row and text that is not a whole number, such as "12.5", all give 0; isNull()
// tells the first two from a real zero.
qint64 PgQuery::asInteger(int field) const
{
    return isNull(field) ? 0 : asString(field).toLongLong();
}

bool PgQuery::isNull(int field) const
{
    return isEmpty() || rows_->isNull(physicalRow(), field);
}

int PgQuery::displayWidth(int field) const
{
    return field >= 0 && field < int(displayWidths_.size()) ? displayWidths_[field] : 0;
}

// Lasts until the next open or close, which discards the widths.
void PgQuery::setDisplayWidth(int field, int characters)
{
    if (field >= 0 && field < int(displayWidths_.size()))
        displayWidths_[field] = characters;
}

// The match is exact, case included. An unknown name gives server order but is kept, so a later
// result having that column is sorted by it.
void PgQuery::setIndexFieldNames(const QString& fieldName)
{
    orderFieldName_ = fieldName;
    orderColumn_ = -1;
    if (rows_) {
        const QByteArray wanted = fieldName.toUtf8();
        const std::vector<RowStore::Column>& columns = rows_->columns();
        const auto found = std::find_if(columns.begin(), columns.end(), [&](const RowStore::Column& column) {
            return column.name == wanted;
        });
        orderColumn_ = found == columns.end() ? -1 : int(found - columns.begin());
    }
    applyOrder();
}

void PgQuery::setOrderColumn(int field)
{
    orderFieldName_.clear();
    orderColumn_ = field;
    applyOrder();
}

void PgQuery::clearIndex()
{
    orderFieldName_.clear();
    orderColumn_ = -1;
    if (!order_.empty()) {
        order_.clear();
        if (rows_) {
            first();
            notifyReset();
        }
    }
}

// Fills order_ with store rows by place: values 30, 10, 20 give 1, 2, 0, so position 0 shows store
// row 1. An empty order_ means server order.
void PgQuery::applyOrder()
{
    // A result that is still arriving is put in order once it is complete.
    if (!rows_ || streaming_)
        return;
    if (orderColumn_ < 0 || orderColumn_ >= fieldCount()) {
        order_.clear();
    } else {
        const std::shared_ptr<RowStore> sorted = rows_;
        sorting_ = true;
        // Sorted into a local, so that a grid repainting through keepResponsive still reads by the
        // old, complete order.
        std::vector<int> order;
        try {
            order = AscendingRowOrder(sorted.get(), orderColumn_, keepResponsive);
        } catch (...) {
            sorting_ = false;
            throw;
        }
        sorting_ = false;
        if (rows_ != sorted)
            return; // another statement replaced the result while the window was breathing
        order_ = std::move(order);
    }
    // The cursor goes to the first row of the new order; it does not follow the row it was on.
    position_ = 0;
    bof_ = true;
    eof_ = isEmpty();
    notifyReset();
}

void PgQuery::disableControls()
{
    ++disabledDepth_;
}

void PgQuery::enableControls()
{
    // Calls nest, so two disables need two enables, and a surplus enable is ignored. However many
    // changes were held back, one reset and one move are sent.
    if (disabledDepth_ > 0 && --disabledDepth_ == 0 && resetPending_) {
        resetPending_ = false;
        Q_EMIT rowsReset();
        Q_EMIT currentMoved(position_);
    }
}

void PgQuery::notifyReset()
{
    if (controlsDisabled()) {
        resetPending_ = true;
        return;
    }
    Q_EMIT rowsReset();
    Q_EMIT currentMoved(position_);
}

void PgQuery::notifyMoved()
{
    if (controlsDisabled()) {
        // A held-back move is remembered as a reset, so enabling makes the grid read everything
        // again.
        resetPending_ = true;
        return;
    }
    Q_EMIT currentMoved(position_);
}
