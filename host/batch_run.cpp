/*
 * Runs a batch in two stages. Worker threads first turn each input into an Analysed slot at the
 * same index, so results keep input order whichever thread finishes first. Without merging, each
 * worker also builds the report and drops the summary at once. With merging, summaries are kept
 * until all workers have joined; then one thread groups them by identity and reports each group as
 * one history, or file by file when it cannot be merged. A failure stays with its own file or
 * group and the rest of the batch goes on.
 */
#include "batch_run.h"

#include <atomic>
#include <exception>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>
#include <variant>

#include "engine/engine.h"
#include "engine/merge/merge_parts.h"
#include "intake.h"
#include "utf8_path.h"

namespace kvhost {

namespace {

// The refusal text in runBatch spells out this 60, so the two must change together.
constexpr size_t kMaxMergeFiles = 60;

// One analysed file: its report, and its summary only while a merge may
// need it (a summary is large; a thousand of them would fill the memory).
struct Analysed {
    // When set, the summary is empty and single() reports only the path and this text.
    std::string error;
    kv::Record summary;
    FileReport report;
};

Analysed failed(std::string why) {
    Analysed a;
    a.error = std::move(why);
    return a;
}

Analysed analyseOne(const DecoderRunner& decoder, const BatchInput& in, bool english) {
    if (!in.error.empty()) return failed(in.error);
    FilePart part;
    part.field = "file";
    part.fileName = utf8Text(utf8Path(in.path).filename());
    std::string err;
    if (!readHead(in.path, kMaxFileBytes + 1, part.data, part.size, err, english)) return failed(err);
    if (part.size == 0) return failed(english ? "the file is empty" : "файлът е празен");
    auto result = processFile(decoder, part, "");
    if (auto* e = std::get_if<ApiError>(&result)) return failed(e->msg);
    Analysed a;
    a.summary = std::move(std::get<Processed>(result).summary);
    return a;
}

FileReport single(const BatchInput& in, const Analysed& a, const std::string& from, const std::string& to) {
    if (!a.error.empty()) {
        FileReport r;
        r.file = in.path;
        r.error = a.error;
        return r;
    }
    return reportOf(a.summary, in.path, from, to);
}

struct Period {
    std::string from, to;
};

std::vector<Analysed> analyseAll(const DecoderRunner& decoder, const std::vector<BatchInput>& inputs, unsigned jobs,
                                 bool english, bool keepSummaries, const Period& period,
                                 const BatchProgress& progress) {
    std::vector<Analysed> out(inputs.size());
    std::atomic<size_t> next{0};
    // Not atomic because it is touched only under progressLock. The callback runs under that lock
    // too, so its calls never overlap and the count rises by one each time; a slow callback holds
    // up workers that finish meanwhile.
    size_t done = 0;
    std::mutex progressLock;
    auto work = [&] {
        for (size_t i; (i = next.fetch_add(1)) < inputs.size();) {
            // No lock is needed: fetch_add hands each index to one worker, and the vector is never
            // resized while they run.
            out[i] = analyseOne(decoder, inputs[i], english);
            if (!keepSummaries) {
                out[i].report = single(inputs[i], out[i], period.from, period.to);
                out[i].summary = kv::Record{};
            }
            std::lock_guard<std::mutex> lock(progressLock);
            ++done;
            if (progress) progress(done, inputs.size());
        }
    };
    // At least one worker and no more than there are files: 8 jobs for 3 files give 3, and 0 jobs
    // give 1. The calling thread is one of them, so only n - 1 threads are started.
    const unsigned n = std::max(1u, std::min<unsigned>(jobs, unsigned(inputs.size())));
    std::vector<std::thread> threads;
    for (unsigned t = 1; t < n; ++t) threads.emplace_back(work);
    work();
    for (auto& t : threads) t.join();
    return out;
}

// Input indexes grouped by whose downloads they are, groups in the order of
// their first file; files without a usable identity stay alone.
std::vector<std::vector<size_t>> groupsOf(const std::vector<Analysed>& files) {
    std::vector<std::vector<size_t>> groups;
    std::map<std::pair<std::string, std::string>, size_t> index;
    for (size_t i = 0; i < files.size(); ++i) {
        if (!files[i].error.empty()) {
            groups.push_back({i});
            continue;
        }
        const kv::MergeEntity e = kv::mergeEntity(files[i].summary);
        if (e.key.empty()) {
            groups.push_back({i});
            continue;
        }
        // groups.size() is the index a new group would get; emplace ignores it when the key is
        // known. Files of A, B, A give the groups {0, 2} and {1}.
        auto [it, fresh] = index.emplace(std::make_pair(e.kind, e.key), groups.size());
        if (fresh) groups.emplace_back();
        groups[it->second].push_back(i);
    }
    return groups;
}

}  // namespace

BatchRun runBatch(const DecoderRunner& decoder, const std::vector<BatchInput>& inputs, unsigned jobs, bool merge,
                  const std::string& from, const std::string& to, bool english, const BatchProgress& progress) {
    std::vector<Analysed> files = analyseAll(decoder, inputs, jobs, english, merge, Period{from, to}, progress);
    BatchRun run;
    if (!merge) {
        for (Analysed& a : files) run.reports.push_back(std::move(a.report));
        return run;
    }
    for (const std::vector<size_t>& group : groupsOf(files)) {
        // The fallback for a group that stays unmerged. It needs the summaries still in files,
        // which is why the merge below works on copies.
        auto alone = [&] {
            for (size_t i : group) run.reports.push_back(single(inputs[i], files[i], from, to));
        };
        if (group.size() < 2) {
            alone();
            continue;
        }
        const std::string label = kv::mergeEntity(files[group.front()].summary).label;
        if (group.size() > kMaxMergeFiles) {
            run.refusals.push_back(label + ": " + std::to_string(group.size()) +
                                   (english ? " downloads; a merge takes 2 to 60, so they are analysed one by one"
                                            : " файла; обединяват се от 2 до 60, затова се анализират поотделно"));
            alone();
            continue;
        }
        std::vector<kv::Record> summaries;
        for (size_t i : group) summaries.push_back(files[i].summary);
        kv::MergeResult merged;
        try {
            merged = kv::Merge(summaries);
        } catch (const std::exception& e) {
            merged.ok = false;
            merged.error.message = std::string(english ? "internal error: " : "Вътрешна грешка: ") + e.what();
        }
        if (!merged.ok) {
            run.refusals.push_back(label + ": " + merged.error.message);
            alone();
            continue;
        }
        FileReport r = reportOf(merged.summary, label, from, to);
        for (size_t i : group) r.parts.push_back(inputs[i].path);
        run.reports.push_back(std::move(r));
    }
    return run;
}

}  // namespace kvhost
