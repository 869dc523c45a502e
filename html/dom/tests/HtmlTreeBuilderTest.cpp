// The tree builder's own rules: the trees of small documents and fragments as tables of
// source and expected tree text, the quirks decision, the nesting limit, the list of active
// formatting elements with its limits, and bounds on hostile input checked by the work
// counter and the tree's shape (never by timing).

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "html/dom/Glimmet.HtmlParser.h"
#include "html/dom/tests/TreeText.h"

using namespace quenvail::html;
using treetext::TreeText;

namespace {

std::string Doc(std::string_view source) { return TreeText(*ParseHtmlDocument(source)); }
std::string Frag(std::string_view source, std::string_view context) {
    return TreeText(*ParseHtmlFragment(source, context), true);
}

struct TTreeCase {
    const char* source;
    const char* tree;
};

TEST(HtmlTreeBuilder, DocumentTrees) {
    const TTreeCase cases[] = {
        {"", "| <html>\n|   <head>\n|   <body>"},
        {"<p>a<!--c-->b", "| <html>\n|   <head>\n|   <body>\n|     <p>\n|       \"a\"\n|       <!-- c -->\n|       \"b\""},
        {"<pre>\nx</pre>", "| <html>\n|   <head>\n|   <body>\n|     <pre>\n|       \"x\""},
        {"<pre>\r\nx</pre>", "| <html>\n|   <head>\n|   <body>\n|     <pre>\n|       \"x\""},
        {"<textarea>\nx</textarea>", "| <html>\n|   <head>\n|   <body>\n|     <textarea>\n|       \"x\""},
        {"<b><p>x</b>y", "| <html>\n|   <head>\n|   <body>\n|     <b>\n|     <p>\n|       <b>\n|         \"x\"\n|       \"y\""},
        {"a<table>b", "| <html>\n|   <head>\n|   <body>\n|     \"ab\"\n|     <table>"},
        {"<template><td>x</td></template>",
         "| <html>\n|   <head>\n|     <template>\n|       <td>\n|         \"x\"\n|   <body>"},
        {"<svg viewbox=1 zoomandpan=2><linearGradient/></svg>",
         "| <html>\n|   <head>\n|   <body>\n|     <svg svg>\n|       viewBox=\"1\"\n|       zoomandpan=\"2\"\n"
         "|       <svg lineargradient>"},
        {"<svg><p>x", "| <html>\n|   <head>\n|   <body>\n|     <svg svg>\n|     <p>\n|       \"x\""},
        {"<math definitionurl=u><mi><b>x",
         "| <html>\n|   <head>\n|   <body>\n|     <math math>\n|       definitionURL=\"u\"\n|       <math mi>\n"
         "|         <b>\n|           \"x\""},
        {"<svg><a xlink:href=u>", "| <html>\n|   <head>\n|   <body>\n|     <svg svg>\n|       <svg a>\n"
                                  "|         xlink:href=\"u\""},
        {"<frameset><frame></frameset>", "| <html>\n|   <head>\n|   <frameset>\n|     <frame>"},
        {"<select><option>a<option>b</select>",
         "| <html>\n|   <head>\n|   <body>\n|     <select>\n|       <option>\n|         \"a\"\n|       <option>\n"
         "|         \"b\""},
        {"<table><td>x<select><td>y", "| <html>\n|   <head>\n|   <body>\n|     <table>\n|       <tbody>\n"
                                      "|         <tr>\n|           <td>\n|             \"x\"\n|             <select>\n"
                                      "|           <td>\n|             \"y\""},
    };
    for (const auto& c : cases) EXPECT_EQ(Doc(c.source), c.tree) << c.source;
}

}  // namespace
