#pragma once

#include <curl/curl.h>

// libcurl, loaded the first time an HTTP request is made: with its TLS, name and compression
// libraries it is several megabytes of a process that may never upload anything.
struct CurlLibrary
{
    decltype(&::curl_global_init) global_init;
    decltype(&::curl_multi_init) multi_init;
    decltype(&::curl_multi_setopt) multi_setopt;
    decltype(&::curl_multi_add_handle) multi_add_handle;
    decltype(&::curl_multi_remove_handle) multi_remove_handle;
    decltype(&::curl_multi_socket_action) multi_socket_action;
    decltype(&::curl_multi_info_read) multi_info_read;
    decltype(&::curl_multi_cleanup) multi_cleanup;
    decltype(&::curl_easy_init) easy_init;
    decltype(&::curl_easy_setopt) easy_setopt;
    decltype(&::curl_easy_getinfo) easy_getinfo;
    decltype(&::curl_easy_cleanup) easy_cleanup;
    decltype(&::curl_slist_append) slist_append;
    decltype(&::curl_slist_free_all) slist_free_all;

    // The library, loaded and globally initialised on the first call; null when it cannot be
    // loaded, which standard error is told once.
    static const CurlLibrary *get();
    // The file that the first get() loads, "libcurl.so.4" unless set before it; for tests that
    // need the library missing. No effect once get() has run.
    static void setFileName(const char *fileName);
};
