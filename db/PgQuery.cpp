#include "db/PgQuery.h"

#include "db/DbError.h"
#include "db/PgConnection.h"
#include "db/ResultOrder.h"

PgQuery::PgQuery(PgConnection& connection, QObject* parent) : QObject(parent), connection_(connection)
{
    connection_.attach(this);
}

PgQuery::~PgQuery()
{
    connection_.detach(this);
}

void PgQuery::open()
{
    openWith(&PgConnection::execute);
}

void PgQuery::openSingle()
{
    openWith(&PgConnection::executeSingle);
}

void PgQuery::openWith(StatementOutcome (PgConnection::*run)(const QString&))
{
    if (beforeOpen)
        beforeOpen();
    close();
    StatementOutcome outcome = (connection_.*run)(sql_);
    result_ = outcome.result ? std::move(outcome.result)
                             : AdoptResult(PQmakeEmptyPGresult(nullptr, PGRES_COMMAND_OK));
    commandTag_ = outcome.commandTag;
    endedTransaction_ = outcome.endedTransaction;
    displayWidths_.assign(fieldCount(), 0);
    for (int field = 0; field < fieldCount(); ++field) {
        const int size = PQfsize(result_.get(), field);
        displayWidths_[field] = size > 0 ? std::max(size * 2, 10) : 20;
    }
    position_ = 0;
    bof_ = true;
    eof_ = isEmpty();
    if (!orderFieldName_.isEmpty())
        setIndexFieldNames(orderFieldName_);
    else if (orderColumn_ >= 0)
        setOrderColumn(orderColumn_ < fieldCount() ? orderColumn_ : -1);
    notifyReset();
}

void PgQuery::close()
{
    if (!result_)
        return;
    result_.reset();
    order_.clear();
    displayWidths_.clear();
    commandTag_.clear();
    position_ = 0;
    bof_ = eof_ = true;
    notifyReset();
}

int PgQuery::recordCount() const
{
    return result_ ? PQntuples(result_.get()) : 0;
}

bool PgQuery::returnedRows() const
{
    return result_ && PQresultStatus(result_.get()) == PGRES_TUPLES_OK;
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
    if (isEmpty() || position < 0 || position >= recordCount() || position == position_)
        return;
    position_ = position;
    bof_ = eof_ = false;
    notifyMoved();
}

int PgQuery::fieldCount() const
{
    return result_ ? PQnfields(result_.get()) : 0;
}

QString PgQuery::fieldName(int field) const
{
    return QString::fromUtf8(PQfname(result_.get(), field));
}

unsigned PgQuery::fieldType(int field) const
{
    return PQftype(result_.get(), field);
}

QString PgQuery::asString(int field) const
{
    if (isEmpty())
        return {};
    const int row = physicalRow();
    return QString::fromUtf8(PQgetvalue(result_.get(), row, field), PQgetlength(result_.get(), row, field));
}

qint64 PgQuery::asInteger(int field) const
{
    return isNull(field) ? 0 : asString(field).toLongLong();
}

bool PgQuery::isNull(int field) const
{
    return isEmpty() || PQgetisnull(result_.get(), physicalRow(), field);
}

int PgQuery::displayWidth(int field) const
{
    return field >= 0 && field < int(displayWidths_.size()) ? displayWidths_[field] : 0;
}

void PgQuery::setDisplayWidth(int field, int characters)
{
    if (field >= 0 && field < int(displayWidths_.size()))
        displayWidths_[field] = characters;
}

void PgQuery::setIndexFieldNames(const QString& fieldName)
{
    orderFieldName_ = fieldName;
    orderColumn_ = -1;
    if (result_) {
        const int field =
            PQfnumber(result_.get(), ("\"" + fieldName.toUtf8().replace("\"", "\"\"") + "\"").constData());
        orderColumn_ = field;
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
        if (result_) {
            first();
            notifyReset();
        }
    }
}

void PgQuery::applyOrder()
{
    if (!result_)
        return;
    if (orderColumn_ < 0 || orderColumn_ >= fieldCount()) {
        order_.clear();
    } else {
        const PgResultHandle sorted = result_;
        sorting_ = true;
        std::vector<int> order;
        try {
            order = AscendingRowOrder(sorted.get(), orderColumn_, keepResponsive);
        } catch (...) {
            sorting_ = false;
            throw;
        }
        sorting_ = false;
        if (result_ != sorted)
            return; // another statement replaced the result while the window was breathing
        order_ = std::move(order);
    }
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
        resetPending_ = true;
        return;
    }
    Q_EMIT currentMoved(position_);
}
