#pragma once
// A statement with bound parameters: the values travel beside the text and
// never become part of it.
//
//   ado::Command cmd;
//   cmd.SetActiveConnection(&conn);
//   cmd.SetCommandText("SELECT TableName FROM ReportSpecification WHERE ReportType=? AND Details=?");
//   cmd.Parameters().Append(reportType);
//   cmd.Parameters().Append(details);
//   auto rs = cmd.Execute();

#include "platform/ado/AdoTypes.h"

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <memory>
#include <vector>

namespace ado {

class Connection;
class Recordset;

struct Parameter {
    QString Name;
    int Type = adVariant;
    long Size = 0;
    QVariant Value;
};

class Parameters {
public:
    int Count() const { return static_cast<int>(m_items.size()); }
    void Append(const Parameter& parameter) { m_items.push_back(parameter); }
    void Append(const QVariant& value) { m_items.push_back(Parameter{{}, adVariant, 0, value}); }
    // By position from 0 or by name (without regard to case); 3265 when there is none.
    Parameter& Item(int index);
    Parameter& Item(const QString& name);
    void Clear() { m_items.clear(); }
    QVariantList values() const;

private:
    std::vector<Parameter> m_items;
};

class Command {
public:
    void SetActiveConnection(Connection* connection) { m_connection = connection; }
    Connection* ActiveConnection() const { return m_connection; }
    void SetCommandText(const QString& text) { m_text = text; }
    QString CommandText() const { return m_text; }
    ado::Parameters& Parameters() { return m_parameters; }
    const ado::Parameters& Parameters() const { return m_parameters; }
    Parameter CreateParameter(const QString& name, int type, long size, const QVariant& value) const {
        return Parameter{name, type, size, value};
    }

    // Runs the command. A statement that returns rows gives an open, read-only
    // record set; any other gives a closed one, and the records affected go to
    // `recordsAffected` when given. Raises 3709 without an open connection.
    std::unique_ptr<Recordset> Execute(long long* recordsAffected = nullptr);

private:
    Connection* m_connection = nullptr;
    QString m_text;
    ado::Parameters m_parameters;
};

} // namespace ado
