#pragma once
// Thin adapter over QXmlStreamReader: it hands start tags, character data and
// end tags to one content handler, in document order, and nothing else.

#include <QByteArray>
#include <QString>
#include <QXmlStreamAttributes>

namespace session {

class CWXMLContentHandler
{
public:
    virtual ~CWXMLContentHandler() = default;
    virtual void startElement(const QString &qName, const QXmlStreamAttributes &attributes) = 0;
    // Character data may arrive in several pieces for one element.
    virtual void characters(const QString &text) = 0;
    virtual void endElement(const QString &qName) = 0;
};

class CWXMLReader
{
public:
    void setContentHandler(CWXMLContentHandler *handler) { m_handler = handler; }

    // Parses a whole document held in memory. False when it is not
    // well-formed; the callbacks made before the fault have run.
    bool parse(const QByteArray &document);
    QString errorString() const { return m_error; }

private:
    CWXMLContentHandler *m_handler = nullptr;
    QString m_error;
};

} // namespace session
