// SPDX-License-Identifier: GPL-3.0-or-later
// LinGOT's analysis library over a 4096 Hz recording, offline: its core is
// fed the file through an audio system of our own, one 128-sample hop at a
// time, and asked for its frequency after each; prints "seconds hz" a hop
// (0 where it has none), as aubiopitch does.
extern "C" {
#include <lingot/lingot-audio.h>
#include <lingot/lingot-config.h>
#include <lingot/lingot-core.h>
}
#include <sndfile.h>

#include <cstdio>
#include <vector>

namespace {

// Runs LinGOT's core without a sound card, all on the calling thread. The registered callbacks are
// mostly stubs: fileNew keeps the handler in this global, and main pushes samples through that
// handler's process_callback, then computes and prints. The system must be registered before the
// configuration names its index, and the core created before the global is used.
lingot_audio_handler_t* g_audio = nullptr;
constexpr unsigned Hop = 128;

void fileNew(lingot_audio_handler_t* audio, const char*, int rate)
{
    // Borrowed: nothing here frees the handler, and main last uses it before destroying the core.
    g_audio = audio;
    audio->real_sample_rate = static_cast<unsigned>(rate);
    audio->read_buffer_size_samples = Hop;
    audio->bytes_per_sample = 2;
}
void fileDestroy(lingot_audio_handler_t*) {}
int fileStart(lingot_audio_handler_t*) { return 0; }
void fileStop(lingot_audio_handler_t*) {}
void fileCancel(lingot_audio_handler_t*) {}
// Delivers nothing, since main hands each hop straight to process_callback.
int fileRead(lingot_audio_handler_t*) { return 0; }
int fileProperties(lingot_audio_system_properties_t* p)
{
    p->forced_sample_rate = 1;
    p->n_sample_rates = 1;
    // The one rate offered, equal to the sample_rate main configures.
    p->sample_rates[0] = 4096;
    p->n_devices = 0;
    p->devices = nullptr;
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: accuracy_lingot FILE.wav (mono, 4096 Hz)\n");
        return 2;
    }
    SF_INFO info{};
    SNDFILE* file = sf_open(argv[1], SFM_READ, &info);
    if (file == nullptr || info.samplerate != 4096 || info.channels != 1) {
        std::fprintf(stderr, "accuracy_lingot: %s: not a mono 4096 Hz recording\n", argv[1]);
        return 2;
    }
    std::vector<double> samples(static_cast<std::size_t>(info.frames));
    sf_readf_double(file, samples.data(), info.frames);
    sf_close(file);

    const int system = lingot_audio_system_register("accuracy-file", fileNew, fileDestroy, fileStart, fileStop,
                                                    fileCancel, fileRead, fileProperties);
    lingot_config_t config;
    lingot_config_new(&config);
    lingot_config_restore_default_values(&config);
    config.audio_system_index = system;
    config.sample_rate = 4096;
    config.oversampling = 1;
    // Comes after the assignments above, so that values derived from them agree.
    lingot_config_update_internal_params(&config);
    lingot_core_t core;
    lingot_core_new(&core, &config);
    if (g_audio == nullptr || g_audio->process_callback == nullptr) {
        std::fprintf(stderr, "accuracy_lingot: the core took no audio system\n");
        return 1;
    }
    std::vector<double> hop(Hop);
    // Whole hops only: 300 samples give hops at 0 and 128, and the last 44 are dropped. Under 128
    // samples, nothing is printed.
    for (std::size_t at = 0; at + Hop <= samples.size(); at += Hop) {
        // libsndfile scales 16-bit samples to -1..1 as doubles; this restores LinGOT's sample
        // scale.
        for (unsigned i = 0; i < Hop; ++i)
            hop[i] = samples[at + i] * FLT_SAMPLE_SCALE;
        g_audio->process_callback(hop.data(), Hop, g_audio->process_callback_arg);
        lingot_core_compute_fundamental_fequency(&core);
        // Stamped at the hop's end, so the first line reads 128 / 4096 = 0.031250.
        std::printf("%.6f %.6f\n", static_cast<double>(at + Hop) / 4096.0,
                    lingot_core_thread_get_result_frequency(&core));
    }
    lingot_core_destroy(&core);
    lingot_config_destroy(&config);
    return 0;
}
