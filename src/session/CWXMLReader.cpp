/*
 * Pulls tokens from an in-memory document and pushes them synchronously to the handler, which must
 * stay alive until parse() returns; its result is settled only after the last callback.
 */
#include "session/CWXMLReader.h"

#include <QXmlStreamReader>

namespace session {

bool CWXMLReader::parse(const QByteArray &document)
{
    m_error.clear();
    QXmlStreamReader xml(document);
    bool sawRoot = false;
    // atEnd() also turns true after a reader error, so malformed input leaves the loop here and is
    // told apart by hasError() below.
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            sawRoot = true;
            // Without a handler the document is still checked, just not reported.
            if (m_handler)
                m_handler->startElement(xml.qualifiedName().toString(), xml.attributes());
            break;
        case QXmlStreamReader::Characters:
            if (m_handler)
                m_handler->characters(xml.text().toString());
            break;
        case QXmlStreamReader::EndElement:
            if (m_handler)
                m_handler->endElement(xml.qualifiedName().toString());
            break;
        case QXmlStreamReader::EntityReference:
            // An entity the reader could not resolve: not a document of ours.
            m_error = QStringLiteral("unresolved entity reference");
            return false;
        // Comments, processing instructions and the Invalid token of a failed read pass without a
        // callback.
        default:
            break;
        }
    }
    if (xml.hasError()) {
        m_error = xml.errorString();
        return false;
    }
    if (!sawRoot) {
        m_error = QStringLiteral("no root element");
        return false;
    }
    return true;
}

} // namespace session
