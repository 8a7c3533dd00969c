// Benchmark of the game's frame: the real frame (events, drawing into the GL window, text, update,
// removal, buffer swap) for a fixed number of frames of the title screen and of a busy field, without
// the sleep that paces it, against the 33 ms frame period. Depends on the game's rules library, SDL,
// OpenGL and Google Benchmark.
#include <GL/gl.h>
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "entity.h"
#include "frame.h"
#include "game.h"
#include "kestrelengine/console.h"
#include "reporting.h"
#include "text.h"

namespace {

// The ship's debris fly for eleven frames: every frame of a round on the busy field has them.
constexpr int kFramesPerRound = 10;
constexpr int kScriptFrameLimit = 3000;

SDL_Surface* gScreen = nullptr;

// A copy of the game's whole state: the entities, the prompt flag and the frame input.
struct Field {
    std::vector<Entity*> entities;
    bool startPromptActive = false;
    FrameInput input;
    std::string description;
};

Entity* copyOf(const Entity* e) {
    if (const Player* p = dynamic_cast<const Player*>(e)) return new Player(*p);
    if (const Rock* r = dynamic_cast<const Rock*>(e)) return new Rock(*r);
    if (const Bullet* b = dynamic_cast<const Bullet*>(e)) return new Bullet(*b);
    return new Entity(*e);
}

Field takeField(const FrameInput& input, const std::string& description) {
    Field field;
    for (const Entity* e : entities) field.entities.push_back(copyOf(e));
    field.startPromptActive = startPromptActive;
    field.input = input;
    field.description = description;
    return field;
}

void restoreField(const Field& field, FrameInput& input) {
    clearEntities();
    for (const Entity* e : field.entities) entities.push_back(copyOf(e));
    startPromptActive = field.startPromptActive;
    input = field.input;
}

std::string describe() {
    int players = 0, rocks = 0, bullets = 0;
    for (const Entity* e : entities) {
        players += dynamic_cast<const Player*>(e) != nullptr;
        rocks += dynamic_cast<const Rock*>(e) != nullptr;
        bullets += dynamic_cast<const Bullet*>(e) != nullptr;
    }
    char text[128];
    std::snprintf(text, sizeof text, "%d ship%s, %d rocks, %d shots and debris", players,
                  players == 1 ? "" : "s", rocks, bullets);
    return text;
}

void setKey(SDLKey key, bool down) {
    SDL_GetKeyState(nullptr)[key] = down ? 1 : 0;
}

void pressKey(SDLKey key) {
    SDL_Event event;
    std::memset(&event, 0, sizeof event);
    event.type = SDL_KEYDOWN;
    event.key.keysym.sym = key;
    SDL_PushEvent(&event);
}

Field gTitle;
Field gBusy;

// Deals the title field as the game does, then plays the first game the same way every time: the ship
// turns and fires on every other frame until shots have split each of the four first rocks, then
// holds still until a rock hits it; the field as the ship's debris fly off is the busy one.
bool prepareFields() {
    std::srand(1);  // the game never seeds: this is the sequence it always draws
    FrameInput input;
    dealAttractField();
    gTitle = takeField(input, "title screen: " + describe());

    // One title frame raises the prompt, so that 'n' starts the game in the next.
    runFrame(gScreen, input);
    pressKey(SDLK_n);
    bool firing = true;
    for (int frame = 0; frame < kScriptFrameLimit; ++frame) {
        setKey(SDLK_LEFT, firing);
        setKey(SDLK_SPACE, firing && frame % 2 == 0);
        runFrame(gScreen, input);
        int fullSize = 0, players = 0;
        for (const Entity* e : entities) {
            const Rock* rock = dynamic_cast<const Rock*>(e);
            fullSize += rock && rock->splitsLeft == 3;
            players += dynamic_cast<const Player*>(e) != nullptr;
        }
        if (fullSize == 0) firing = false;
        if (players == 0) {
            gBusy = takeField(input, "busy field, frame " + std::to_string(frame + 1) +
                                         " of the first game: " + describe());
            return true;
        }
    }
    return false;
}

// The process id of the X server that shows DISPLAY (a virtual one started with the display as its
// first argument), or 0: its CPU time is part of every frame, since each buffer swap sends it the
// picture.
pid_t xServer() {
    const char* display = std::getenv("DISPLAY");
    if (!display) return 0;
    DIR* proc = opendir("/proc");
    if (!proc) return 0;
    pid_t found = 0;
    while (dirent* entry = readdir(proc)) {
        const pid_t pid = std::atoi(entry->d_name);
        if (pid <= 0) continue;
        std::ifstream file("/proc/" + std::string(entry->d_name) + "/cmdline", std::ios::binary);
        const std::string line((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        const std::string program = line.substr(0, line.find('\0'));
        const size_t next = line.find('\0');
        const std::string first =
            next == std::string::npos ? "" : line.substr(next + 1, line.find('\0', next + 1) - next - 1);
        if (program.size() >= 4 && program.compare(program.size() - 4, 4, "Xvfb") == 0 && first == display) {
            found = pid;
            break;
        }
    }
    closedir(proc);
    return found;
}

// CPU seconds (user and system) that process pid has used so far; 0 when it cannot be read.
double cpuSeconds(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const size_t end = stat.rfind(')');
    if (end == std::string::npos) return 0.0;
    std::istringstream fields(stat.substr(end + 2));
    std::string skip;
    for (int i = 3; i < 14; ++i) fields >> skip;  // state to cmajflt
    double user = 0, system = 0;
    fields >> user >> system;
    return (user + system) / double(sysconf(_SC_CLK_TCK));
}

pid_t gXServer = 0;

// Runs kFramesPerRound frames from the field per iteration; the field is put back between rounds.
void runFrames(benchmark::State& state, const Field& field) {
    if (!gScreen) {
        state.SkipWithError("no OpenGL window (needs an X display)");
        return;
    }
    FrameInput input;
    const double xStart = gXServer ? cpuSeconds(gXServer) : 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        restoreField(field, input);
        state.ResumeTiming();
        for (int frame = 0; frame < kFramesPerRound; ++frame) runFrame(gScreen, input);
    }
    state.SetLabel(field.description);
    const double frames = double(state.iterations()) * kFramesPerRound;
    state.counters["frames"] = benchmark::Counter(frames);
    if (gXServer) state.counters["x_server_ms_per_frame"] = (cpuSeconds(gXServer) - xStart) * 1e3 / frames;
}

void BM_TitleFrames(benchmark::State& state) {
    runFrames(state, gTitle);
}

void BM_BusyFrames(benchmark::State& state) {
    runFrames(state, gBusy);
}

// Wall time: how much of the frame period the frame takes. The CPU time of the whole process (the
// software GL driver draws on threads of its own) and that of the X server say what it costs.
BENCHMARK(BM_TitleFrames)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BusyFrames)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond);

// Keeps, per benchmark, the wall and CPU milliseconds per frame and the X server's.
class FrameCollector : public StandingRunReporter {
public:
    struct Figures {
        double wallMs = 0, cpuMs = 0, xServerMs = -1;
    };
    std::map<std::string, Figures> figures;

private:
    void keep(const Run& run) override {
        const double toMs = benchmark::GetTimeUnitMultiplier(benchmark::kMillisecond) /
                            benchmark::GetTimeUnitMultiplier(run.time_unit) / kFramesPerRound;
        Figures& f = figures[run.run_name.function_name];
        f.wallMs = run.GetAdjustedRealTime() * toMs;
        f.cpuMs = run.GetAdjustedCPUTime() * toMs;
        auto x = run.counters.find("x_server_ms_per_frame");
        if (x != run.counters.end()) f.xServerMs = x->second.value;
    }
};

void printFigures(const char* what, const FrameCollector::Figures& f) {
    std::printf("  %-12s %6.2f ms wall (%4.1f%% of %d ms), %6.2f ms CPU of the game's threads", what,
                f.wallMs, 100.0 * f.wallMs / kFramePeriodMs, kFramePeriodMs, f.cpuMs);
    if (f.xServerMs >= 0) std::printf(", %5.2f ms CPU of the X server", f.xServerMs);
    std::printf(" per frame\n");
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Norvo::Console::setShowOutput("info", false);
    if (SDL_Init(SDL_INIT_TIMER | SDL_INIT_VIDEO) == 0 &&
        (gScreen = SDL_SetVideoMode(640, 480, 32, SDL_OPENGL))) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        setUpText();
        if (!prepareFields()) std::fprintf(stderr, "the scripted game did not reach the busy field\n");
    } else {
        std::fprintf(stderr, "No OpenGL window (%s): the frame benchmarks are skipped.\n", SDL_GetError());
    }
    gXServer = xServer();
    FrameCollector reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\nGame frame summary (%d frames per round, no pacing sleep)\n", kFramesPerRound);
    std::printf("  %s\n  %s\n", gTitle.description.c_str(), gBusy.description.c_str());
    auto title = reporter.figures.find("BM_TitleFrames");
    auto busy = reporter.figures.find("BM_BusyFrames");
    if (title != reporter.figures.end()) printFigures("title screen", title->second);
    if (busy != reporter.figures.end()) printFigures("busy field", busy->second);
    if (gScreen) {
        clearEntities();
        for (Field* field : {&gTitle, &gBusy}) {
            for (Entity* e : field->entities) delete e;
        }
        tearDownText();
        SDL_Quit();
    }
    return 0;
}
