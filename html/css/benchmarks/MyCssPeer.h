#pragma once
// One mycss instance and entry (Debian libmodest-dev, linked into the benchmark only), kept
// for a whole run as a parser of many texts keeps them.

extern "C" {
#include <mycss/entry.h>
#include <mycss/mycss.h>
}

namespace quenvail::html {

class TMyCssPeer {
public:
    TMyCssPeer() {
        mycss_ = mycss_create();
        ok_ = mycss_init(mycss_) == MyCSS_STATUS_OK;
        entry_ = mycss_entry_create();
        ok_ = ok_ && mycss_entry_init(mycss_, entry_) == MyCSS_STATUS_OK;
    }
    ~TMyCssPeer() {
        mycss_entry_destroy(entry_, true);
        mycss_destroy(mycss_, true);
    }
    TMyCssPeer(const TMyCssPeer&) = delete;
    TMyCssPeer& operator=(const TMyCssPeer&) = delete;

    bool Ok() const { return ok_; }
    mycss_entry_t* Entry() const { return entry_; }

private:
    mycss_t* mycss_ = nullptr;
    mycss_entry_t* entry_ = nullptr;
    bool ok_ = false;
};

}  // namespace quenvail::html
