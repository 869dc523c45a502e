#pragma once
// modest's side of the matching benchmarks: a page in modest's tree and selector lists parsed
// by mycss, all made once for the run, and its finder (modest_finder_by_selectors_list,
// Debian libmodest-dev, linked into the benchmark only) run over them.

extern "C" {
#include <modest/finder/finder.h>
#include <mycss/entry.h>
#include <mycss/mycss.h>
#include <mycss/selectors/init.h>
#include <mycss/selectors/list.h>
#include <myhtml/myhtml.h>
}

#include <stdexcept>
#include <string>
#include <vector>

namespace quenvail::html::bench {

class ModestFinder {
public:
    ModestFinder(const std::string& page, const std::vector<std::string>& selectors) {
        myhtml_ = myhtml_create();
        myhtml_init(myhtml_, MyHTML_OPTIONS_DEFAULT, 1, 0);
        tree_ = myhtml_tree_create();
        myhtml_tree_init(tree_, myhtml_);
        myhtml_parse(tree_, MyENCODING_UTF_8, page.data(), page.size());
        mycss_ = mycss_create();
        mycss_init(mycss_);
        entry_ = mycss_entry_create();
        mycss_entry_init(mycss_, entry_);
        finder_ = modest_finder_create_simple();
        for (const std::string& text : selectors) {
            mystatus_t status = 0;
            lists_.push_back(
                mycss_selectors_parse(mycss_entry_selectors(entry_), MyENCODING_UTF_8, text.data(), text.size(), &status));
            if (!lists_.back()) throw std::runtime_error("mycss refused " + text);
        }
    }
    ~ModestFinder() {
        for (mycss_selectors_list_t* list : lists_) mycss_selectors_list_destroy(mycss_entry_selectors(entry_), list, true);
        modest_finder_destroy(finder_, true);
        mycss_entry_destroy(entry_, true);
        mycss_destroy(mycss_, true);
        myhtml_tree_destroy(tree_);
        myhtml_destroy(myhtml_);
    }
    ModestFinder(const ModestFinder&) = delete;
    ModestFinder& operator=(const ModestFinder&) = delete;

    // The elements the i-th selector list finds.
    size_t FindOne(size_t i) {
        myhtml_collection_t* collection = nullptr;
        modest_finder_by_selectors_list(finder_, myhtml_tree_get_document(tree_), lists_[i], &collection);
        const size_t n = collection ? collection->length : 0;
        myhtml_collection_destroy(collection);
        return n;
    }
    // Every selector list once; answers the number of elements found.
    size_t FindAll() {
        size_t found = 0;
        for (size_t i = 0; i < lists_.size(); ++i) found += FindOne(i);
        return found;
    }

private:
    myhtml_t* myhtml_ = nullptr;
    myhtml_tree_t* tree_ = nullptr;
    mycss_t* mycss_ = nullptr;
    mycss_entry_t* entry_ = nullptr;
    modest_finder_t* finder_ = nullptr;
    std::vector<mycss_selectors_list_t*> lists_;
};

}  // namespace quenvail::html::bench
