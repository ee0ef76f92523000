#include "archive/ArchiveRun.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>

#include "archive/Gallery.hpp"
#include "archive/PredictedPasses.hpp"
#include "archive/RecordingInput.hpp"
#include "batch/BatchRun.hpp"
#include "batch/DecoderJob.hpp"
#include "batch/Discovery.hpp"
#include "batch/FileNames.hpp"
#include "batch/PassMatching.hpp"
#include "decoder/DecodeError.hpp"
#include "decoder/Decoder.hpp"
#include "decoder/MapImages.hpp"
#include "decoder/MapOrbit.hpp"
#include "decoder/ParameterString.hpp"
#include "decoder/ProductList.hpp"
#include "decoder/Products.hpp"
#include "decoder/ProjectedImages.hpp"
#include "maps/Footprint.hpp"
#include "orbit/Sgp4.hpp"
#include "passlist/PassDetails.hpp"
#include "platform/AtomicFile.hpp"
#include "platform/FileClaim.hpp"
#include "platform/FileOps.hpp"
#include "recording/RecordingIdentity.hpp"
#include "scan/TreeScan.hpp"

namespace pellmark::archive {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::string_view kNoSignalReason = "No LRPT signal";
constexpr std::string_view kNoParametersReason = "No decoder parameters for the pass";
constexpr std::string_view kDoneExtensions[] = {".bmp", ".jpg", ".png"};
constexpr std::string_view kTakenReason = "another run over the same folders is decoding it";
// The products every NOAA pass gets when asked; the others need its calibration or daylight,
// so their absence beside a finished picture may be the pass's, not a lost file.
constexpr uint32_t kEveryPassProducts =
    decoder::kProductChannelA | decoder::kProductChannelB | decoder::kProductEqualised;

struct TArchiveFile {
  std::string Path;
  std::string Relative;
  int64_t Size = 0;
  int Year = 0;
  double Modified = 0;  // Unix seconds, as the scan found it
  TRecordingInput Input;
};

// The images of a recording found done: those of its stem that are there.
std::vector<std::string> DoneOutputs(const std::string& stem) {
  std::vector<std::string> outputs;
  for (std::string_view extension : kDoneExtensions) {
    if (platform::FileExists(stem + std::string(extension))) outputs.push_back(stem + std::string(extension));
  }
  return outputs;
}

// Hidden beside the images: ".06151235.decoding" for /dest/06151235.png.
std::string ClaimName(const std::string& stem) {
  const size_t slash = stem.rfind('/');
  const size_t name = slash == std::string::npos ? 0 : slash + 1;
  return stem.substr(0, name) + "." + stem.substr(name) + ".decoding";
}

double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// "Too small:  /a/b.wav" -> "Too small".
std::string ReasonOf(std::string_view skip_line) {
  // A line without the separator comes back whole, because find then gives npos. Leaving out the
  // path lets Finish count equal reasons under one key.
  return std::string(skip_line.substr(0, skip_line.find(":  ")));
}

// The zone of the names: an offset is only ever set with local time on.
recording::TRecordingZone NameZone(int32_t offset_minutes) {
  return recording::TRecordingZone{offset_minutes != 0, offset_minutes};
}

std::vector<TArchiveFile> ScanSource(const TArchiveSettings& settings) {
  std::vector<TArchiveFile> files;
  scan::TTreeScanner scanner;
  scanner.SetInitialDirectory(settings.Source);
  scanner.SetRecursive(settings.Recursive);
  scanner.SetOnFileFound([&](scan::TTreeScanner& sender) {
    const std::string& path = sender.FileFound();
    if (!IsArchiveCandidate(path, settings.ProcessBitmaps)) return;
    // A link to a recording is read like the recording (the scanner never enters a linked
    // folder, so a tree with a link cycle still ends).
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
    std::string relative = path.substr(std::min(path.size(), sender.InitialDirectory().size()));
    if (!InShard(relative, settings.Shard)) return;
    TRecordingInput input = InspectRecording(path, sender.FileSize(), st.st_mtime, settings.UseLocalTime);
    const int year =
        input.Year.value_or(recording::RecordingYear(path, st.st_mtime, NameZone(settings.OffsetMinutes)));
    files.push_back(TArchiveFile{path, std::move(relative), sender.FileSize(), year,
                                 static_cast<double>(st.st_mtim.tv_sec) + st.st_mtim.tv_nsec * 1e-9,
                                 std::move(input)});
  });
  scanner.SetFileMask("*");
  scanner.Execute();
  return files;
}

std::string FileNameOf(const std::string& path) { return std::string(batch::ExtractFileName(path)); }

// The gallery's map draws each pass by this outline: a point a minute along either edge is
// as much as a map of many passes shows, and keeps a card of an archive of tens of thousands
// small. Empty when the orbit cannot be computed over the whole picture.
std::vector<maps::TLonLat> Footprint(const decoder::TMapRequest& map, const decoder::TDecodeReport& report) {
  if (report.Lines < 2) return {};
  try {
    return maps::SwathOutline(maps::TAptGeometry(map.Position, report.MapStart, report.Lines, 0),
                              60 * maps::kLinesPerSecond);
  } catch (const orbit::TSgp4Error&) {
    return {};
  }
}

// The products any recording of the run may be asked for: the run's list, or the entries'.
uint32_t ProductsOfTheRun(const TArchiveSettings& settings) {
  std::vector<std::string> scratch;
  uint32_t products = decoder::ParseProductList(settings.Run.Products, scratch);
  for (const std::string& entry : settings.DecoderParams) {
    const std::string parameters = batch::RunParameterString(entry, settings.Run);
    products |= decoder::ParseParameters(decoder::SplitTokens(parameters), scratch).Products;
  }
  return products;
}

// The files beside a NOAA picture that a decode with these products (and a map, and its
// projection) writes whatever the pass, and are not there.
std::vector<std::string> Lacking(const std::string& picture, uint32_t products, bool map, bool project) {
  std::vector<std::string> names;
  for (const decoder::TProductName& product : decoder::kProductNames)
    if ((products & kEveryPassProducts & product.Product) != 0)
      names.push_back(decoder::ProductFileName(picture, product.Suffix));
  if (map) names.insert(names.end(), {decoder::MapImageName(picture), decoder::MapOverlayName(picture)});
  if (map && project) {
    for (const std::string_view channel : {"-channel-a", "-channel-b", "-scan"})
      names.push_back(decoder::ProjectedFileName(picture, channel));
  }
  std::erase_if(names, [](const std::string& name) { return platform::FileExists(name); });
  return names;
}

std::string DisplayTime(const TArchiveFile& file, int32_t offset, const platform::LocalDateTime& now) {
  recording::TRecordingTime time = recording::RecordingTime(file.Input.NamePath, now);
  time.Year = file.Year;
  const recording::TRecordingTime utc = recording::AddMinutes(time, offset);
  char text[48];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", utc.Year, utc.Month, utc.Day, utc.Hour,
                utc.Minute);
  return text;
}

class TRun {
 public:
  TRun(const TArchiveSettings& settings, TArchiveServices& services)
      : settings_(settings),
        services_(services),
        now_(services.Clock.Now()),
        run_products_(ProductsOfTheRun(settings)) {}

  TArchiveSummary Run();

 private:
  TRecordingResult Begin(const TArchiveFile& file) const;
  std::string DestFolder(const TArchiveFile& file) const;
  TRecordingResult Process(const TArchiveFile& file, dsp::TSignalAverage& average);
  void Decide(const TArchiveFile& file, dsp::TSignalAverage& average, TRecordingResult& result);
  // The one place an I/Q baseband recording is handed on.
  void HandOnIq(const TArchiveFile& file, TRecordingResult& result);
  // complete: the picture is there; only what is missing beside it is made.
  void Decode(const TArchiveFile& file, const batch::TRecordingDecision& decision, const std::string& folder,
              const std::string& samples, bool complete, TRecordingResult& result);
  // Whether a NOAA picture of the recording is there without files the run may ask beside it;
  // found without analysing the recording.
  bool MayLack(const std::string& name_path, const std::string& folder) const;
  std::optional<decoder::TMapRequest> MapRequest(const TArchiveFile& file, const decoder::TJob& job,
                                                 TRecordingResult& result) const;
  void Describe(const TArchiveFile& file, const TPassSet& set, const batch::TAnalyseFileFunction& analyse,
                dsp::TSignalAverage& average, TRecordingResult& result) const;
  void Worker();
  // Under the lock: counts, the observer, the gallery.
  void Finish(const TRecordingResult& result, const TGalleryCard* card);
  bool StopNow() {
    if (stop_) return true;
    if (services_.StopRequested && services_.StopRequested()) stop_ = true;
    return stop_;
  }

  const TArchiveSettings& settings_;
  TArchiveServices& services_;
  const platform::LocalDateTime now_;
  const uint32_t run_products_;
  // Filled and sorted before the first worker starts and not changed afterwards, which is why the
  // workers read it without the lock.
  std::vector<TArchiveFile> candidates_;
  std::atomic<size_t> next_{0};
  std::atomic<bool> stop_{false};
  std::mutex mutex_;  // guards what follows and every call of the observer and the gallery
  TArchiveSummary summary_;
  size_t done_ = 0;
};

TRecordingResult TRun::Begin(const TArchiveFile& file) const {
  TRecordingResult result;
  result.Path = file.Path;
  result.Relative = file.Relative;
  result.Size = file.Size;
  result.Year = file.Year;
  result.Time = DisplayTime(file, settings_.OffsetMinutes, now_);
  result.Messages = file.Input.Notes;
  return result;
}

std::string TRun::DestFolder(const TArchiveFile& file) const {
  const std::string_view folder = batch::ExtractFilePath(file.Relative);
  if (!settings_.Recursive || folder.empty()) return settings_.Dest;
  // The folder part ends in a slash, which is cut off here: "2003/May/a.wav" with the destination
  // "/out" gives "/out/2003/May".
  return settings_.Dest + "/" + std::string(folder.substr(0, folder.size() - 1));
}

TRecordingResult TRun::Process(const TArchiveFile& file, dsp::TSignalAverage& average) {
  TRecordingResult result = Begin(file);
  try {
    if (!file.Input.Problem.empty()) throw std::runtime_error(file.Input.Problem);
    if (file.Input.Iq) {
      HandOnIq(file, result);
    } else {
      Decide(file, average, result);
    }
  } catch (const std::exception& error) {
    result.Status = TResultStatus::rsFailed;
    result.Reason = error.what();
  } catch (...) {
    result.Status = TResultStatus::rsFailed;
    result.Reason = "unknown error";
  }
  return result;
}

// An I/Q recording is a Meteor-M LRPT pass's: matched to a Meteor pass as a sound recording is
// to its class's (its size says nothing of its minutes at the controller's rate, so any pass
// that holds its minute takes it), and decoded to a picture named as a NOAA one is, .png.
void TRun::HandOnIq(const TArchiveFile& file, TRecordingResult& result) {
  result.ClassName = "LRPT";
  result.Messages.push_back("I/Q baseband recording: decoded as Meteor-M LRPT");
  const std::string& name_path = file.Input.NamePath;
  const TPassSet& set = services_.Passes.PassesFor(file.Year);
  const std::string folder = DestFolder(file);
  if (!settings_.DryRun) platform::RemoveStaleTemporariesOnce(folder);
  constexpr std::string_view kClass = "Meteor";
  std::optional<passlist::TPassDetails> pass;
  if (const std::optional<int> index =
          batch::FindPass(set.Passes, name_path, kClass, 0, settings_.OffsetMinutes, now_)) {
    pass = *set.Passes.ObjectAs<passlist::TPassDetails>(*index);
  } else if (services_.Predicted != nullptr) {
    pass = services_.Predicted->PassAt(RecordingMoment(name_path, file.Year, settings_.OffsetMinutes, now_),
                                       kClass);
    if (pass) {
      result.Note = "pass predicted from the element sets: " + pass->Satellite + " " + pass->TimeKey + ", " +
                    std::to_string(pass->Minutes) + " min";
    }
  }
  if (!pass) {
    result.Status = TResultStatus::rsSkipped;
    result.Reason = ReasonOf(batch::NoPassReason(kClass));
    return;
  }
  result.PassId = pass->PassId;
  result.Satellite = pass->Satellite;
  result.Direction = pass->Northbound ? "northbound" : "southbound";
  batch::TRecordingDecision decision;
  decision.Kind = batch::TDecisionKind::dkDecode;
  decision.Class = analysis::scMeteor;
  decision.ClassName = result.ClassName;
  decision.Output = batch::OutputImageName(name_path, analysis::scNOAA, false, folder);
  // The direction turns the picture; the rest of a sound recording's entry is the analogue
  // decoder's.
  decision.Parameters = pass->Northbound ? "N" : "S";
  result.Parameters = decision.Parameters;
  Decode(file, decision, folder, file.Path, false, result);
}

// Messages name the memory a converted recording is read from: they are about the file.
void NameTheFile(std::string& text, const std::string& samples, const std::string& path) {
  if (samples == path) return;
  for (size_t at = text.find(samples); at != std::string::npos; at = text.find(samples, at + path.size()))
    text.replace(at, samples.size(), path);
}

void TRun::Decide(const TArchiveFile& file, dsp::TSignalAverage& average, TRecordingResult& result) {
  const std::string& name_path = file.Input.NamePath;
  // Converted when first wanted: a recording found done is never converted.
  std::optional<TConvertedRecording> converted;
  const auto samples = [&]() -> const std::string& {
    if (!file.Input.Convert) return file.Path;
    if (!converted) converted.emplace(file.Path);
    return converted->Path();
  };
  batch::TAnalyseFileFunction analyse = services_.Analyse;
  if (file.Input.Convert) {
    analyse = [&samples, base = services_.Analyse](const std::string&, bool force_fax, float position,
                                                   int32_t& tone_frequency, dsp::TSignalAverage* avg,
                                                   float& elapsed, analysis::TAnalysisLog* log,
                                                   const dsp::TMessageHandler& handler) {
      return (base ? base : batch::TAnalyseFileFunction(analysis::AnalyseFile))(
          samples(), force_fax, position, tone_frequency, avg, elapsed, log, handler);
    };
  }
  const auto finish = [&] {
    if (!converted) return;
    NameTheFile(result.Reason, converted->Path(), file.Path);
    for (std::string& message : result.Messages) NameTheFile(message, converted->Path(), file.Path);
  };
  try {
    const TPassSet& set = services_.Passes.PassesFor(file.Year);
    const std::string folder = DestFolder(file);
    // What killed writers of an earlier run left there goes, even when nothing is written now.
    if (!settings_.DryRun) platform::RemoveStaleTemporariesOnce(folder);
    const batch::TDecisionContext context{
        folder,
        set.Passes,
        settings_.OffsetMinutes,
        now_,
        settings_.DecoderParams,
        analyse,
        [&result](const std::string& text, const std::string&) { result.Messages.push_back(text); },
        settings_.Run};
    const Clock::time_point start = Clock::now();
    batch::TRecordingDecision decision = batch::DecideRecording(name_path, file.Input.Size, context, average);
    // An image there settles the recording only with everything the run asks beside it; what
    // that is for this recording takes the whole decision.
    const bool complete = decision.Kind == batch::TDecisionKind::dkAlreadyDone && MayLack(name_path, folder);
    if (complete) {
      batch::TDecisionContext again = context;
      again.TestDone = false;
      decision = batch::DecideRecording(name_path, file.Input.Size, again, average);
    }
    result.AnalysisMs = MillisecondsSince(start);
    result.ClassName = decision.ClassName;
    std::optional<passlist::TPassDetails> predicted;
    if (decision.Kind == batch::TDecisionKind::dkNoPass && services_.Predicted != nullptr) {
      predicted = services_.Predicted->PassAt(
          RecordingMoment(name_path, file.Year, settings_.OffsetMinutes, now_), decision.ClassName);
      if (predicted) {
        decision.Parameters = batch::RunParameterString(
            batch::DecoderParameterString(settings_.DecoderParams, *predicted), settings_.Run);
        decision.Output = batch::OutputImageName(name_path, decision.Class, decision.Bitmap, folder);
        decision.Kind = decision.Parameters.empty() ? batch::TDecisionKind::dkNoParameters
                                                    : batch::TDecisionKind::dkDecode;
        result.Note = "pass predicted from the element sets: " + predicted->Satellite + " " +
                      predicted->TimeKey + ", " + std::to_string(predicted->Minutes) + " min";
      }
    }
    if (decision.PassIndex >= 0 || predicted) {
      const auto& pass =
          predicted ? *predicted : *set.Passes.ObjectAs<passlist::TPassDetails>(decision.PassIndex);
      result.PassId = pass.PassId;
      result.Satellite = pass.Satellite;
      result.Direction = pass.Northbound ? "northbound" : "southbound";
      result.Parameters = decision.Parameters;
    }
    // A picture there whose recording would not be decoded now, or not as a NOAA picture (the
    // one kind with files beside it), has nothing to be completed by.
    if (complete && (decision.Kind != batch::TDecisionKind::dkDecode || decision.Class != analysis::scNOAA))
      decision.Kind = batch::TDecisionKind::dkAlreadyDone;
    switch (decision.Kind) {
      case batch::TDecisionKind::dkAlreadyDone: {
        result.Status = TResultStatus::rsAlreadyDone;
        result.Reason = ReasonOf(batch::kAlreadyDoneReason);
        const std::string stem = batch::AlreadyDoneStem(name_path, folder);
        result.Outputs = DoneOutputs(stem);
        // A run killed between its image and letting go of its claim left the claim's file.
        if (!settings_.DryRun && platform::FileExists(ClaimName(stem))) {
          try {
            platform::TFileClaim::TryTake(ClaimName(stem)).Release();
          } catch (const std::exception&) {
            // A hidden empty file that stays is no reason to fail a finished recording.
          }
        }
        if (services_.Gallery != nullptr && !result.Outputs.empty() && result.Satellite.empty() &&
            std::none_of(result.Outputs.begin(), result.Outputs.end(),
                         [this](const std::string& image) { return services_.Gallery->HasCard(image); })) {
          Describe(file, set, analyse, average, result);
        }
        break;
      }
      case batch::TDecisionKind::dkUnknownType:
      case batch::TDecisionKind::dkNoPass:
        result.Status = TResultStatus::rsSkipped;
        result.Reason = ReasonOf(batch::DecisionSkipLine(decision, name_path));
        break;
      case batch::TDecisionKind::dkNoParameters:
        // The batch run leaves such a recording without a word; here it is counted and said.
        result.Status = TResultStatus::rsSkipped;
        result.Reason = kNoParametersReason;
        break;
      case batch::TDecisionKind::dkDecode:
        Decode(file, decision, folder, samples(), complete, result);
        break;
    }
  } catch (...) {
    finish();
    throw;
  }
  finish();
}

void TRun::Describe(const TArchiveFile& file, const TPassSet& set, const batch::TAnalyseFileFunction& analyse,
                    dsp::TSignalAverage& average, TRecordingResult& result) const {
  // An image decoded before without a card (an earlier run without --gallery, or one killed
  // between the image and its card): the class and pass its card shows, found as the decode
  // found them.
  try {
    const auto show = [&result](const std::string& text, const std::string&) {
      result.Messages.push_back(text);
    };
    const analysis::TSatelliteClass found =
        batch::ClassifyRecording(file.Input.NamePath, analyse, average, show);
    if (found == analysis::scUnknown) return;
    result.ClassName = analysis::SatelliteClassName(found);
    const std::optional<int> index = batch::FindPass(set.Passes, file.Input.NamePath, result.ClassName,
                                                     file.Input.Size, settings_.OffsetMinutes, now_);
    if (!index) return;
    const auto& pass = *set.Passes.ObjectAs<passlist::TPassDetails>(*index);
    result.PassId = pass.PassId;
    result.Satellite = pass.Satellite;
    result.Direction = pass.Northbound ? "northbound" : "southbound";
  } catch (const std::exception& error) {
    result.Messages.push_back(std::string("no gallery card: ") + error.what());
  }
}

bool TRun::MayLack(const std::string& name_path, const std::string& folder) const {
  if (batch::IsBitmapRecording(name_path)) return false;
  const std::string picture = batch::AlreadyDoneStem(name_path, folder) + ".png";
  const bool map = services_.Maps != nullptr;
  return platform::FileExists(picture) &&
         !Lacking(picture, run_products_, map, map && services_.Maps->Project).empty();
}

void TRun::Decode(const TArchiveFile& file, const batch::TRecordingDecision& decision,
                  const std::string& folder, const std::string& samples, bool complete,
                  TRecordingResult& result) {
  if (settings_.DryRun) {
    result.Status = TResultStatus::rsWouldDecode;
    result.Outputs.push_back(decision.Bitmap ? decision.Output + "-a.png" : decision.Output);
    return;
  }
  const Clock::time_point start = Clock::now();
  try {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) throw std::runtime_error("cannot make the folder '" + folder + "': " + ec.message());
    // Another run over the same folders may have reached this recording too: the holder of
    // the claim decodes it; a run that gets the claim after the image is in finds it done.
    const std::string stem = batch::AlreadyDoneStem(file.Input.NamePath, folder);
    const platform::TFileClaim claim = platform::TFileClaim::TryTake(ClaimName(stem));
    if (!claim.Held()) {
      result.Status = TResultStatus::rsTaken;
      result.Reason = kTakenReason;
      return;
    }
    // (A picture to be completed is there: what it still lacks is looked at below.)
    if (!settings_.Run.Redo && !complete && batch::AlreadyDone(file.Input.NamePath, folder)) {
      result.Status = TResultStatus::rsAlreadyDone;
      result.Reason = ReasonOf(batch::kAlreadyDoneReason);
      result.Outputs = DoneOutputs(stem);
      return;
    }
    decoder::TJob job;
    job.Input = samples;
    job.Output = decision.Output;
    job.Parameters = decoder::SplitTokens(decision.Parameters);
    job.KeepExisting = true;
    job.PassSatellite = result.Satellite;
    std::vector<std::string> warnings;
    const std::optional<decoder::TMapRequest> map =
        services_.Maps != nullptr && (decision.Class == analysis::scNOAA || file.Input.Iq) && !decision.Bitmap
            ? MapRequest(file, job, result)
            : std::nullopt;
    if (complete) {
      std::vector<std::string> scratch;
      const uint32_t products = decoder::ParseParameters(job.Parameters, scratch).Products;
      if (Lacking(job.Output, products, map.has_value(), map && map->Project).empty()) {
        result.Status = TResultStatus::rsAlreadyDone;
        result.Reason = ReasonOf(batch::kAlreadyDoneReason);
        result.Outputs.push_back(job.Output);
        return;
      }
      job.CompleteExisting = true;
    }
    // With a redo the decoder replaces files of an earlier decode; which ones, the report says.
    std::set<std::string> earlier;
    for (std::string& name : decoder::DecodeOutputNames(job.Output))
      if (platform::FileExists(name)) earlier.insert(std::move(name));
    const decoder::TDecodeReport report = decoder::RunJob(job, warnings, map ? &*map : nullptr);
    result.DecodeMs = MillisecondsSince(start);
    for (std::string& warning : warnings) result.Messages.push_back(std::move(warning));
    // Which calibration set and channels the products took: only the note tells a default set.
    result.Messages.insert(result.Messages.end(), report.Notes.begin(), report.Notes.end());
    result.Outputs.push_back(report.Written);
    result.Outputs.insert(result.Outputs.end(), report.Products.begin(), report.Products.end());
    if (!report.Map.empty()) {
      result.Messages.push_back("map: " + report.Map);
      result.Footprint = Footprint(*map, report);
      for (const std::string& name :
           {decoder::MapImageName(report.Written), decoder::MapOverlayName(report.Written)})
        if (platform::FileExists(name)) result.Outputs.push_back(name);
    }
    // The projected files written now, and those of an earlier decode kept as they are.
    if (map && map->Project) {
      const std::set<std::string> made(report.Projected.begin(), report.Projected.end());
      const std::set<std::string> kept(report.Kept.begin(), report.Kept.end());
      for (const std::string& name : decoder::ProjectedFileNames(report.Written))
        if (made.count(name) != 0 || kept.count(name) != 0) result.Outputs.push_back(name);
      // An LRPT pass's channels have their own names.
      for (const std::string& name : report.Projected)
        if (std::find(result.Outputs.begin(), result.Outputs.end(), name) == result.Outputs.end())
          result.Outputs.push_back(name);
    }
    // What was there and is kept is not new, and was not replaced either.
    for (const std::string& name : report.Kept) earlier.erase(name);
    if (report.ImageKept) earlier.erase(report.Written);
    for (const std::string& name : result.Outputs)
      if (earlier.count(name) != 0) result.Replaced.push_back(name);
    result.Status = TResultStatus::rsDecoded;
    std::string kept;
    for (const std::string& name : report.Kept) kept += (kept.empty() ? "" : ", ") + FileNameOf(name);
    if (report.ImageKept) {
      std::string made;
      const std::set<std::string> there(report.Kept.begin(), report.Kept.end());
      for (const std::string& name : result.Outputs)
        if (name != report.Written && there.count(name) == 0)
          made += (made.empty() ? "" : ", ") + FileNameOf(name);
      result.Status = made.empty() ? TResultStatus::rsAlreadyDone : TResultStatus::rsCompleted;
      result.Reason = made.empty() ? ReasonOf(batch::kAlreadyDoneReason) : "made the missing " + made;
    } else if (!kept.empty()) {
      // A decode killed before its picture left these; they are the same decode's.
      result.Messages.push_back("kept from an earlier decode: " + kept);
    }
  } catch (const decoder::ENoSignal& error) {
    result.DecodeMs = MillisecondsSince(start);
    result.Status = TResultStatus::rsSkipped;
    result.Reason = kNoSignalReason;
    result.Messages.push_back(error.what());
  } catch (const std::exception& error) {
    result.DecodeMs = MillisecondsSince(start);
    result.Status = TResultStatus::rsFailed;
    result.Reason = error.what();
    // The recording's fault, or the destination's? Only the second stops the run.
    if (std::optional<std::string> problem = DestinationProblem(folder)) {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (summary_.FatalError.empty()) summary_.FatalError = *problem;
      stop_ = true;
    }
  }
}

// The recording's start to the minute comes from its name and year (the pass list's time,
// local names moved to UTC); the decoder finds the second. The satellite is the one the
// parameters name for the calibration, else the pass's.
std::optional<decoder::TMapRequest> TRun::MapRequest(const TArchiveFile& file, const decoder::TJob& job,
                                                     TRecordingResult& result) const {
  std::vector<std::string> scratch;
  const std::string model = decoder::ParseParameters(job.Parameters, scratch).Model;
  const std::string satellite = model.empty() ? result.Satellite : decoder::SatelliteName(model);
  if (satellite.empty()) {
    result.Messages.push_back("no map: the pass names no satellite");
    return std::nullopt;
  }
  decoder::TMapRequest request;
  request.Data = &services_.Maps->Data;
  request.NominalStart =
      RecordingMoment(file.Input.NamePath, file.Year, settings_.OffsetMinutes, now_).UnixSeconds();
  if (!decoder::SetMapPosition(request, services_.Maps->History, satellite, request.NominalStart,
                               result.Messages))
    return std::nullopt;
  request.Modified = file.Modified;
  request.KeepExisting = true;
  request.Project = services_.Maps->Project;
  return request;
}

void TRun::Finish(const TRecordingResult& result, const TGalleryCard* card) {
  const std::lock_guard<std::mutex> lock(mutex_);
  switch (result.Status) {
    case TResultStatus::rsDecoded:
      ++summary_.Decoded;
      break;
    case TResultStatus::rsWouldDecode:
      ++summary_.WouldDecode;
      break;
    case TResultStatus::rsCompleted:
      ++summary_.Completed;
      break;
    case TResultStatus::rsAlreadyDone:
      ++summary_.AlreadyDone;
      break;
    case TResultStatus::rsSkipped:
      ++summary_.Skipped;
      ++summary_.SkipReasons[result.Reason];
      break;
    case TResultStatus::rsFailed:
      ++summary_.Failed;
      break;
    case TResultStatus::rsTaken:
      ++summary_.Taken;
      break;
  }
  ++done_;
  try {
    if (card != nullptr && services_.Gallery != nullptr) services_.Gallery->Add(*card);
    if (services_.Observer != nullptr) services_.Observer->RecordingDone(result, done_, summary_.Total);
  } catch (const std::exception& error) {
    if (summary_.FatalError.empty()) summary_.FatalError = error.what();
    stop_ = true;
  }
}

void TRun::Worker() {
  // One average per worker, so its arrays are not rebuilt for every recording.
  dsp::TSignalAverage average;
  while (!StopNow()) {
    const size_t index = next_++;
    if (index >= candidates_.size()) break;
    TRecordingResult result = Process(candidates_[index], average);
    std::optional<TGalleryCard> card;
    const bool done_before =
        result.Status == TResultStatus::rsAlreadyDone || result.Status == TResultStatus::rsCompleted;
    const bool described = done_before && !result.Satellite.empty() && !result.Outputs.empty() &&
                           services_.Gallery != nullptr &&
                           !services_.Gallery->HasCard(result.Outputs.front());
    if (services_.Gallery != nullptr && (result.Status == TResultStatus::rsDecoded || described)) {
      try {
        card = services_.Gallery->MakeCard(result);
      } catch (const std::exception& error) {
        result.Messages.push_back(std::string("no gallery card: ") + error.what());
      }
    }
    Finish(result, card ? &*card : nullptr);
  }
}

TArchiveSummary TRun::Run() {
  const Clock::time_point start = Clock::now();
  std::vector<TArchiveFile> files = ScanSource(settings_);
  std::set<int> years;
  for (const TArchiveFile& file : files) years.insert(file.Year);
  for (int year : years) services_.Passes.Prepare(year);
  summary_.Total = files.size();
  if (services_.Observer != nullptr) services_.Observer->Started(files.size());

  for (TArchiveFile& file : files) {
    const TPassSet& set = services_.Passes.PassesFor(file.Year);
    const std::optional<std::string> skipped =
        batch::DiscoverySkipLine(file.Input.NamePath, file.Input.Size, set.FirstPassDay, set.LastPassDay);
    if (!skipped) {
      candidates_.push_back(std::move(file));
      continue;
    }
    if (StopNow()) continue;
    TRecordingResult result = Begin(file);
    result.Status = TResultStatus::rsSkipped;
    result.Reason = ReasonOf(*skipped);
    Finish(result, nullptr);
  }
  // Largest first, as the batch run takes them: the long passes start early and the short
  // recordings fill the workers' gaps at the end.
  std::stable_sort(candidates_.begin(), candidates_.end(), [](const TArchiveFile& a, const TArchiveFile& b) {
    return a.Size != b.Size ? a.Size > b.Size : a.Relative < b.Relative;
  });

  // The element history sorts itself on its first lookup: done here, the workers' lookups only
  // read it.
  if (services_.Maps != nullptr) services_.Maps->History.Satellites();
  const size_t workers = std::max<size_t>(1, std::min<size_t>(settings_.Jobs, candidates_.size()));
  std::vector<std::thread> threads;
  threads.reserve(workers);
  for (size_t i = 0; i < workers; ++i) threads.emplace_back([this] { Worker(); });
  for (std::thread& thread : threads) thread.join();

  summary_.Stopped = summary_.Reached() < summary_.Total;
  summary_.Seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return summary_;
}

}  // namespace

TArchiveSummary RunArchive(const TArchiveSettings& settings, TArchiveServices& services) {
  TRun run(settings, services);
  return run.Run();
}

std::string SummaryLine(const TArchiveSummary& s) {
  std::string line =
      (s.WouldDecode > 0 ? "would decode " + std::to_string(s.WouldDecode)
                         : "decoded " + std::to_string(s.Decoded)) +
      (s.Completed > 0 ? ", completed " + std::to_string(s.Completed) + " (missing maps or products made)"
                       : std::string()) +
      ", already done " + std::to_string(s.AlreadyDone) + ", skipped " + std::to_string(s.Skipped);
  if (!s.SkipReasons.empty()) {
    line += " (";
    bool first = true;
    for (const auto& [reason, count] : s.SkipReasons) {
      if (!first) line += ", ";
      line += reason + " " + std::to_string(count);
      first = false;
    }
    line += ")";
  }
  line += ", failed " + std::to_string(s.Failed);
  if (s.Taken > 0) line += ", taken " + std::to_string(s.Taken) + " (by another run)";
  line += "; " + std::to_string(s.Reached()) + " of " + std::to_string(s.Total) + " recordings in ";
  char buffer[64];
  const double rate = s.Seconds > 0 ? static_cast<double>(s.Reached()) / s.Seconds : 0;
  auto end = std::to_chars(buffer, buffer + 32, s.Seconds, std::chars_format::fixed, 1).ptr;
  line.append(buffer, end);
  line += " s (";
  end = std::to_chars(buffer, buffer + 32, rate, std::chars_format::fixed, 1).ptr;
  line.append(buffer, end);
  line += " a second)";
  return line;
}

// Tests the folder by writing to it and returns a text for the user, or nothing when the write
// went through. As a side effect the folder is made if it was absent.
std::optional<std::string> DestinationProblem(const std::string& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return "cannot make the destination folder '" + folder + "': " + ec.message();
  // An O_TMPFILE file has no name and vanishes when closed, so nothing is left behind even if the
  // program is killed.
  int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  std::string named;
  // These errors can mean that the file system or kernel does not know O_TMPFILE, so a named file
  // is tried. Others, such as a refused permission, are already the answer.
  if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    named = folder + "/.pellmark-probe.XXXXXX";
    // mkstemp writes the final name into its argument, so it needs a writable copy that ends in a
    // zero byte.
    std::vector<char> pattern(named.begin(), named.end());
    pattern.push_back('\0');
    fd = ::mkstemp(pattern.data());
    named = pattern.data();
  }
  if (fd < 0) return "cannot write in the destination folder '" + folder + "': " + std::strerror(errno);
  // Enough to need fresh blocks, flushed so a full disk says so now and not at close.
  std::vector<char> block(1 << 16, 0);
  // A short write counts as a failure too, since a nearly full disk may take only part of the
  // 65536 bytes.
  const bool wrote =
      ::write(fd, block.data(), block.size()) == static_cast<ssize_t>(block.size()) && ::fdatasync(fd) == 0;
  // Kept here because close and unlink may overwrite errno before the message is built.
  const int error = errno;
  ::close(fd);
  if (!named.empty()) ::unlink(named.c_str());
  if (!wrote) return "cannot write in the destination folder '" + folder + "': " + std::strerror(error);
  return std::nullopt;
}

}  // namespace pellmark::archive
