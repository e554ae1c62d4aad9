/*
 * Keeps Xerces-C initialised while any ora_xml_session lives and runs bounded, stoppable SAX
 * parses of documents held in memory. Construction and destruction take one process-wide lock
 * around Initialize and Terminate and keep g_open in step, so open_count() reports the live
 * sessions. ora_xml_parse builds a fresh parser for each call, feeds events progressively and
 * turns the exceptions it catches into a false result.
 */
#include "dumpreader/pump/ora_xml_session.h"

#include <mutex>

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/framework/XMLPScanToken.hpp>
#include <xercesc/parsers/SAXParser.hpp>
#include <xercesc/sax/SAXException.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/XMLException.hpp>

#include "toolkit/tk_exception.h"
#include "toolkit/tk_log.h"

namespace {

// A function-local static, so the mutex exists before any session is built, even during static
// initialisation.
std::mutex& session_lock() {
    static std::mutex lock;
    return lock;
}

int g_open = 0;  // guarded by session_lock()

// Entity references a document may expand (descriptions use none).
constexpr XMLSize_t k_entity_limit = 1000;

}  // namespace

ora_xml_session::ora_xml_session() {
    std::lock_guard<std::mutex> guard(session_lock());
    try {
        xercesc::XMLPlatformUtils::Initialize("en_US");
    } catch (const xercesc::XMLException&) {
        tk_trace(3, "The XML parser library could not be initialised");
        throw tk_exception("The XML parser library could not be initialised.", 2);
    }
    // Counted only after Initialize succeeded; a constructor that throws runs no destructor, so no
    // Terminate follows it.
    ++g_open;
}

ora_xml_session::~ora_xml_session() {
    std::lock_guard<std::mutex> guard(session_lock());
    --g_open;
    xercesc::XMLPlatformUtils::Terminate();
}

int ora_xml_session::open_count() {
    std::lock_guard<std::mutex> guard(session_lock());
    return g_open;
}

bool ora_xml_parse(const char* document, size_t length, xercesc::HandlerBase& handler,
                   const std::function<bool()>& go_on) {
    try {
        xercesc::SAXParser parser;
        parser.setValidationScheme(xercesc::SAXParser::Val_Never);
        parser.setDoNamespaces(false);
        parser.setDoSchema(false);
        parser.setLoadExternalDTD(false);
        parser.setDisableDefaultEntityResolution(true);
        xercesc::SecurityManager security;
        security.setEntityExpansionLimit(k_entity_limit);
        parser.setSecurityManager(&security);
        parser.setDocumentHandler(&handler);
        parser.setErrorHandler(&handler);
        xercesc::MemBufInputSource input(reinterpret_cast<const XMLByte*>(document),
                                         static_cast<XMLSize_t>(length), "pump-document", false);
        xercesc::XMLPScanToken token;
        // A progressive parse, so that a handler that has what it wants stops it between events
        // without an exception travelling through the parser.
        bool more = parser.parseFirst(input, token);
        while (more && go_on()) more = parser.parseNext(token);
        // Asks go_on() again after the loop: if the handler stopped the parse, the scan is reset
        // to end it, and true is still returned, since stopping is not a failure.
        if (!go_on()) parser.parseReset(token);
        return true;
    } catch (const xercesc::XMLException&) {
    } catch (const xercesc::SAXException&) {
    } catch (const xercesc::OutOfMemoryException&) {
    } catch (const std::exception& e) {
        tk_trace(3, "The XML parse ended: %s", e.what());
    }
    return false;
}
