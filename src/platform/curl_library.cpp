#include "curl_library.h"

#include "debug_log.h"

#include <QString>

#include <type_traits>

#include <dlfcn.h>

namespace {

const char *g_fileName = "libcurl.so.4";

const CurlLibrary *load()
{
    // The library stays loaded for the rest of the run: curl's global state is never torn down.
    void *library = ::dlopen(g_fileName, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        // Said here, once for the program: every upload over HTTP meets the same cause and the same
        // fix, so the uploads themselves only trace it.
        qCWarning(lcNetwork).noquote() << "libcurl could not be loaded ("
                + QString::fromLocal8Bit(::dlerror())
                + "); no upload goes out over HTTP until libcurl4 is installed.";
        return nullptr;
    }
    static CurlLibrary curl;
    bool complete = true;
    const auto bind = [library, &complete](auto &function, const char *name) {
        function
            = reinterpret_cast<std::remove_reference_t<decltype(function)>>(::dlsym(library, name));
        complete = complete && function;
    };
    bind(curl.global_init, "curl_global_init");
    bind(curl.multi_init, "curl_multi_init");
    bind(curl.multi_setopt, "curl_multi_setopt");
    bind(curl.multi_add_handle, "curl_multi_add_handle");
    bind(curl.multi_remove_handle, "curl_multi_remove_handle");
    bind(curl.multi_socket_action, "curl_multi_socket_action");
    bind(curl.multi_info_read, "curl_multi_info_read");
    bind(curl.multi_cleanup, "curl_multi_cleanup");
    bind(curl.easy_init, "curl_easy_init");
    bind(curl.easy_setopt, "curl_easy_setopt");
    bind(curl.easy_getinfo, "curl_easy_getinfo");
    bind(curl.easy_cleanup, "curl_easy_cleanup");
    bind(curl.slist_append, "curl_slist_append");
    bind(curl.slist_free_all, "curl_slist_free_all");
    if (!complete) {
        qCWarning(lcNetwork).noquote()
            << "The libcurl found lacks functions this program needs; no upload goes out over HTTP "
               "until a complete libcurl4 is installed.";
        return nullptr;
    }
    // Not thread-safe, and must come before the first handle: done here, once, on first use.
    curl.global_init(CURL_GLOBAL_DEFAULT);
    return &curl;
}

} // namespace

void CurlLibrary::setFileName(const char *fileName)
{
    g_fileName = fileName;
}

const CurlLibrary *CurlLibrary::get()
{
    static const CurlLibrary *const loaded = load();
    return loaded;
}
