// The handlers of the option table: what each stores, what the validating ones refuse, the
// bit rates, -target and the preset files.
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "ffmpeg/engine_state.h"
#include "ffmpeg/options.h"
#include "tests/engine/options_fixture.h"
#include "tests/media/test_media.h"

namespace {

using optionstest::OptionInt;
using optionstest::RunOptions;
using optionstest::RunOutcome;
using optionstest::WithoutLibraryLog;

// Runs `options` and returns what `read` takes from the parsed settings.
template <typename T>
T After(const std::string& options, T (*read)(engine::EngineRun& run)) {
    // The value is value-initialised, so a read that never happens returns zero. An exit status of
    // -1 is what every successful parse-only run in these tests gives when no input is named.
    T value{};
    const RunOutcome outcome =
        RunOptions(options, [&](engine::EngineRun& run) { value = read(run); });
    EXPECT_EQ(outcome.exitStatus, -1) << options << ": " << outcome.errors;
    return value;
}

// The "muxrate" that an output of the VCD format takes from the run's container defaults.
int64_t VcdMuxRate(engine::EngineRun& run) {
    // Builds a real VCD output context so the muxer's own options, searched through the context's
    // children, can pick up what the run's format defaults hold. The context is freed before
    // returning.
    AVFormatContext* vcd = nullptr;
    avformat_alloc_output_context2(&vcd, nullptr, "vcd", nullptr);
    engine::ApplyOptionsToContext(run, vcd, run.FormatDefaults.get(), AV_OPT_FLAG_ENCODING_PARAM);
    const int64_t rate = OptionInt(vcd, "muxrate", AV_OPT_SEARCH_CHILDREN);
    avformat_free_context(vcd);
    return rate;
}

TEST(OptionHandlers, CodecTags) {
    struct Case {
        const char* argument;
        int tag;
    };
    // Four-character tags are packed with the first character lowest: in XVID, X (0x58) is the low
    // byte and D (0x44) the high one. Numeric text is read by its prefix, 0x as hex and a leading
    // 0 as octal. A byte above 0x7F is added as a negative char, so 0xE4 contributes -28 and the
    // packed value ends up 256 below the unsigned sum.
    const Case cases[] = {
        {"XVID", 0x44495658},
        {"0x10", 16},
        {"17", 17},
        {"010", 8},  // octal after a leading 0
        {"DX50", 0x30355844},
        {"XV", 'X' + 'V' * 256},                              // missing characters count as 0
        {"\xE4zyx", static_cast<int>(0x78797AE4u - 0x100u)},  // signed bytes
    };
    for (const Case& c : cases) {
        int videoTag = 0, audioTag = 0;
        // The same argument goes to -vtag and -atag, so one run checks that both handlers read it
        // the same way.
        RunOptions(std::string("-vtag ") + c.argument + " -atag " + c.argument,
                   [&](engine::EngineRun& run) {
                       videoTag = run.settings.video_codec_tag;
                       audioTag = run.settings.audio_codec_tag;
                   });
        EXPECT_EQ(videoTag, c.tag) << c.argument;
        EXPECT_EQ(audioTag, c.tag) << c.argument;
    }
}

TEST(OptionHandlers, PadColourBecomesYuv) {
    struct Case {
        const char* rgb;
        int y, u, v;
    };
    // Black and white keep both chroma values at 128 while only the luma moves. A pure red pushes
    // V to 255, and a pure blue pushes U to 255.
    const Case cases[] = {
        {"FFFFFF", 255, 128, 128},
        {"000000", 0, 128, 128},
        {"FF0000", 76, 85, 255},
        {"0000FF", 29, 255, 107},
    };
    for (const Case& c : cases) {
        int yuv[3] = {};
        RunOptions(std::string("-padcolor ") + c.rgb, [&](engine::EngineRun& run) {
            std::copy(run.settings.padcolor, run.settings.padcolor + 3, yuv);
        });
        EXPECT_EQ(yuv[0], c.y) << c.rgb;
        EXPECT_EQ(yuv[1], c.u) << c.rgb;
        EXPECT_EQ(yuv[2], c.v) << c.rgb;
    }
}

TEST(OptionHandlers, AspectRatios) {
    struct Case {
        const char* argument;
        float ratio;  // 0: refused
    };
    const Case cases[] = {
        {"4:3", 4.0f / 3.0f},
        {"16:9", 16.0f / 9.0f},
        {"1.3333", 1.3333f},
        {"16/9", 16.0f},  // no colon: read as a decimal number
        {"0:1", 0},
        {"4:0", 0},
        {"4-3:1", 0},  // the colon does not follow the first number
        {"0", 0},
        {"abc", 0},
        {"-1.5", -1.5f},  // any ratio but 0
        {"-4:3", 0},      // with a colon both numbers must be above 0
        {"nan", 0},
        {"inf", 0},
    };
    for (const Case& c : cases) {
        // The ratio starts at 0 and a refused argument leaves it there, which is why 0 marks a
        // refusal. nan and inf are refused like 0 even though they read as numbers, while a
        // colon-free negative such as -1.5 is kept.
        const float ratio =
            After<float>(std::string("-aspect ") + c.argument,
                         [](engine::EngineRun& run) { return run.next_output.frame_aspect_ratio; });
        EXPECT_FLOAT_EQ(ratio, c.ratio) << c.argument;
    }
}

// A refused argument changes nothing and parsing goes on ("-async 5" after it still applies).
TEST(OptionHandlers, ValidatingHandlersRefuseSilently) {
    // Each case pairs options that must be refused with a check that the value they aimed at kept
    // its start state. The cases cover odd sizes; crops that are odd, negative or as large as the
    // frame; odd or negative pads; out-of-range -qscale and -pass; a matrix with fewer than 64
    // numbers; and -target without a known type or norm.
    struct Case {
        const char* options;
        std::function<bool(engine::EngineRun& run)> unchanged;
    };
    const Case cases[] = {
        {"-s 641x480",
         [](engine::EngineRun& run) {
             return run.next_output.frame_width == 0 && run.next_output.frame_height == 0;
         }},
        {"-s huge", [](engine::EngineRun& run) { return run.next_output.frame_width == 0; }},
        {"-s 640x480 -croptop 3",
         [](engine::EngineRun& run) {
             // An odd top crop is refused, and the height keeps the 480 set by -s, showing that a
             // refused crop does not shrink the frame.
             return run.settings.crop_top == 0 && run.next_output.frame_height == 480;
         }},
        {"-s 640x480 -cropleft -2",
         [](engine::EngineRun& run) { return run.settings.crop_left == 0; }},
        {"-s 64x48 -cropbottom 48",
         [](engine::EngineRun& run) {
             // Cropping all 48 rows would leave no picture, so it is refused and the height stays
             // 48.
             return run.settings.crop_bottom == 0 && run.next_output.frame_height == 48;
         }},
        {"-s 64x48 -cropright 64",
         [](engine::EngineRun& run) { return run.settings.crop_right == 0; }},
        {"-padleft -2", [](engine::EngineRun& run) { return run.settings.pad_left == 0; }},
        {"-padtop 5", [](engine::EngineRun& run) { return run.settings.pad_top == 0; }},
        {"-qscale 0", [](engine::EngineRun& run) { return run.settings.video_qscale == 0; }},
        {"-qscale 256", [](engine::EngineRun& run) { return run.settings.video_qscale == 0; }},
        {"-pass 3", [](engine::EngineRun& run) { return run.settings.do_pass == 0; }},
        {"-intra_matrix 1,2,3",
         [](engine::EngineRun& run) { return run.settings.intra_matrix.empty(); }},
        {"-itsscale 20:2.0",
         [](engine::EngineRun& run) { return run.InputTimestampScales[0][19] == 0; }},
        {"-newvideo -newaudio -newsubtitle",
         [](engine::EngineRun& run) { return run.OutputFiles.empty(); }},
        {"-pix_fmt yuv422p -pix_fmt list",
         [](engine::EngineRun& run) {
             // The argument list asks for the known formats instead of naming one, so the earlier
             // yuv422p must survive it.
             return run.next_output.frame_pix_fmt == AV_PIX_FMT_YUV422P;
         }},
        {"-sample_fmt s16 -sample_fmt list",
         [](engine::EngineRun& run) {
             return run.next_output.audio_sample_fmt == AV_SAMPLE_FMT_S16;
         }},
        {"-target vcd",
         [](engine::EngineRun& run) { return run.settings.video_codec_name.empty(); }},  // no norm
        {"-target pal-cdrom",
         [](engine::EngineRun& run) { return run.settings.video_codec_name.empty(); }},
    };
    for (const Case& c : cases) {
        bool unchanged = false, parsingWentOn = false;
        const RunOutcome outcome =
            RunOptions(std::string(c.options) + " -async 5", [&](engine::EngineRun& run) {
                unchanged = c.unchanged(run);
                parsingWentOn = run.settings.audio_sync_method == 5;
            });
        EXPECT_TRUE(unchanged) << c.options;
        EXPECT_TRUE(parsingWentOn) << c.options;
        EXPECT_EQ(outcome.errors, "") << c.options;
        EXPECT_EQ(outcome.exitStatus, -1) << c.options;
    }
}

TEST(OptionHandlers, PictureSettings) {
    RunOptions(
        "-s 640x480 -croptop 16 -cropbottom 8 -cropleft 10 -padright 4 -r 30000/1001 "
        "-pix_fmt yuv411p -qscale 3.5 -pass 2 -top 1 -vc 0x3 -tvstd PAL -rc_override 0,10,2",
        [](engine::EngineRun& run) {
            // Crops shrink the frame and pads do not: the width is 640 - 10 = 630 with -padright 4
            // left out, and the height is 480 - 16 - 8 = 456.
            EXPECT_EQ(run.next_output.frame_width, 630);
            EXPECT_EQ(run.next_output.frame_height, 456);
            EXPECT_EQ(run.settings.crop_top, 16);
            EXPECT_EQ(run.settings.crop_bottom, 8);
            EXPECT_EQ(run.settings.crop_left, 10);
            EXPECT_EQ(run.settings.pad_right, 4);
            EXPECT_EQ(run.next_output.frame_rate.num, 30000);
            EXPECT_EQ(run.next_output.frame_rate.den, 1001);
            EXPECT_EQ(run.next_output.frame_pix_fmt, AV_PIX_FMT_YUV411P);
            EXPECT_FLOAT_EQ(run.settings.video_qscale, 3.5f);
            EXPECT_EQ(run.settings.do_pass, 2);
            EXPECT_EQ(run.settings.top_field_first, 1);
            // -vc reads 0x3 as hexadecimal, giving channel 3.
            EXPECT_EQ(run.settings.video_channel, 3);
            EXPECT_EQ(run.settings.tvstd, "PAL");
            EXPECT_EQ(run.settings.rc_override, "0,10,2");
        });
    // A later -s sets the size afresh and leaves the band.
    RunOptions("-s 640x480 -croptop 16 -s 320x240", [](engine::EngineRun& run) {
        // The new size is not reduced by the earlier crop: 240 stays 240, so a crop shrinks only
        // the size already set when the crop is read.
        EXPECT_EQ(run.next_output.frame_height, 240);
        EXPECT_EQ(run.settings.crop_top, 16);
    });
    // Unknown pixel and sample formats become "none".
    RunOptions("-pix_fmt nosuch -sample_fmt nosuch", [](engine::EngineRun& run) {
        EXPECT_EQ(run.next_output.frame_pix_fmt, -1);
        EXPECT_EQ(run.next_output.audio_sample_fmt, -1);
    });
}

// -sample_fmt knows five names; the library's other names (planar, 64-bit) are none.
TEST(OptionHandlers, SampleFormatNames) {
    // Each run first sets dbl, so an unknown name visibly resets the format to -1 instead of
    // leaving a value that might equal a default. Names are case-sensitive, so S16 is unknown.
    const std::pair<const char*, int> cases[] = {
        {"u8", AV_SAMPLE_FMT_U8},
        {"s16", AV_SAMPLE_FMT_S16},
        {"s32", AV_SAMPLE_FMT_S32},
        {"flt", AV_SAMPLE_FMT_FLT},
        {"dbl", AV_SAMPLE_FMT_DBL},
        {"s16p", -1},
        {"fltp", -1},
        {"s64", -1},
        {"S16", -1},
    };
    for (const auto& [name, format] : cases) {
        const int set =
            After<int>(std::string("-sample_fmt dbl -sample_fmt ") + name,
                       [](engine::EngineRun& run) { return run.next_output.audio_sample_fmt; });
        EXPECT_EQ(set, format) << name;
    }
}

TEST(OptionHandlers, QuantiserMatrices) {
    std::string intra, inter;
    // Builds two full 64-entry matrices: intra holds 8 up to 71 and inter holds 100 down to 37, so
    // the first and last entries show that order and count were kept.
    for (int i = 0; i < 64; ++i) {
        intra += (i ? "," : "") + std::to_string(i + 8);
        inter += (i ? "," : "") + std::to_string(100 - i);
    }
    RunOptions("-intra_matrix " + intra + " -inter_matrix " + inter, [](engine::EngineRun& run) {
        ASSERT_EQ(run.settings.intra_matrix.size(), 64u);
        ASSERT_EQ(run.settings.inter_matrix.size(), 64u);
        EXPECT_EQ(run.settings.intra_matrix[0], 8);
        EXPECT_EQ(run.settings.intra_matrix[63], 71);
        EXPECT_EQ(run.settings.inter_matrix[63], 37);
    });
}

TEST(OptionHandlers, CodecNamesAndStreamCopy) {
    // -vcodec copy after a named codec turns on stream copy and clears the name. -acodec mp2 sets
    // a name without copy, and -scodec copy sets subtitle copy on its own.
    RunOptions("-vcodec libxvid -vcodec copy -acodec mp2 -scodec copy", [](engine::EngineRun& run) {
        EXPECT_EQ(run.settings.video_stream_copy, 1);
        EXPECT_EQ(run.settings.video_codec_name, "");
        EXPECT_EQ(run.settings.audio_codec_name, "mp2");
        EXPECT_EQ(run.settings.audio_stream_copy, 0);
        EXPECT_EQ(run.settings.subtitle_stream_copy, 1);
    });
}

TEST(OptionHandlers, Formats) {
    // One -f names both the output format and the input format.
    RunOptions("-f avi", [](engine::EngineRun& run) {
        EXPECT_EQ(run.settings.ForcedOutputFormat, av_guess_format("avi", nullptr, nullptr));
        EXPECT_EQ(run.settings.ForcedInputFormat, av_find_input_format("avi"));
    });
    // A trailing -f with no argument clears both formats chosen by the -f before it.
    RunOptions("-f avi -f", [](engine::EngineRun& run) {
        EXPECT_EQ(run.settings.ForcedOutputFormat, nullptr);
        EXPECT_EQ(run.settings.ForcedInputFormat, nullptr);
    });
    // pgmyuv is written through the image2 muxer, with the compatibility flag set.
    RunOptions("-f pgmyuv", [](engine::EngineRun& run) {
        EXPECT_EQ(run.settings.image_sequence_compat, 1);
        EXPECT_EQ(run.settings.ForcedOutputFormat, av_guess_format("image2", nullptr, nullptr));
    });
}

TEST(OptionHandlers, TimesAndDates) {
    // Durations and offsets are kept in microseconds: 1:02.5 is 62.5 s, so 62,500,000, and -0.5
    // becomes -500,000. The timestamp is kept in whole seconds.
    RunOptions("-t 1:02.5 -ss 10 -itsoffset -0.5 -timestamp 2009-03-04T05:06:07Z",
               [](engine::EngineRun& run) {
                   EXPECT_EQ(run.settings.recording_time, 62500000);
                   EXPECT_EQ(run.settings.start_time, 10000000);
                   EXPECT_EQ(run.settings.input_ts_offset, -500000);
                   EXPECT_EQ(run.settings.rec_timestamp, 1236143167);
               });
    // Taken before the run, so the run's "now" cannot be earlier than it.
    const std::time_t before = std::time(nullptr);
    int64_t now = 0;
    RunOptions("-timestamp now", [&](engine::EngineRun& run) { now = run.settings.rec_timestamp; });
    EXPECT_GE(now, before);
    // time() reads a coarser clock than the microsecond one "now" is taken from, and may still
    // show the second before.
    EXPECT_LE(now, std::time(nullptr) + 1);
}

TEST(OptionHandlers, MapsAndTimestampScales) {
    // A -map with one pair syncs to that same file and stream. With four numbers, the last two
    // pick the sync stream, and any single character may separate them. -map_meta_data stores its
    // second number as the input file.
    RunOptions("-map 0:1 -map 1.2.0.3 -map_meta_data 0:1 -itsscale 1:2.5",
               [](engine::EngineRun& run) {
                   ASSERT_EQ(run.StreamMaps.size(), 2u);
                   const engine::StreamMap& first = run.StreamMaps[0];
                   EXPECT_EQ(first.file_index, 0);
                   EXPECT_EQ(first.stream_index, 1);
                   EXPECT_EQ(first.sync_file_index, 0);
                   EXPECT_EQ(first.sync_stream_index, 1);
                   const engine::StreamMap& second = run.StreamMaps[1];  // any separator
                   EXPECT_EQ(second.file_index, 1);
                   EXPECT_EQ(second.stream_index, 2);
                   EXPECT_EQ(second.sync_file_index, 0);
                   EXPECT_EQ(second.sync_stream_index, 3);
                   ASSERT_EQ(run.MetadataMaps.size(), 1u);
                   EXPECT_EQ(run.MetadataMaps[0].in_file, 1);
                   // For the input that the next "-i" opens: none is open yet.
                   EXPECT_EQ(run.InputTimestampScales[0][1], 2.5);
               });
}

TEST(OptionHandlers, StatisticsFileAndBitstreamFilters) {
    RunOptions(
        "-vstats -vbsf null -absf aac_adtstoasc -sbsf null -vbsf h264_mp4toannexb",
        [](engine::EngineRun& run) {
            // A bare -vstats makes a name of the form vstats_ followed by six digits. A later
            // -vstats_file replaces it with the given name.
            EXPECT_TRUE(
                std::regex_match(run.settings.vstats_filename, std::regex("vstats_\\d{6}\\.log")))
                << run.settings.vstats_filename;
            // Bitstream filters are kept per media type in the order given, so the two -vbsf
            // filters stay in sequence and none of them spills into the audio or subtitle lists.
            EXPECT_EQ(run.settings.video_bitstream_filters,
                      (std::vector<std::string>{"null", "h264_mp4toannexb"}));
            EXPECT_EQ(run.settings.audio_bitstream_filters,
                      std::vector<std::string>{"aac_adtstoasc"});
            EXPECT_EQ(run.settings.subtitle_bitstream_filters, std::vector<std::string>{"null"});
        });
    RunOptions("-vstats -vstats_file my.log",
               [](engine::EngineRun& run) { EXPECT_EQ(run.settings.vstats_filename, "my.log"); });
}

// -ab is the audio bit rate, -vb and -b the video one; neither leaks to the other kind.
TEST(OptionHandlers, BitRatesGoToTheirMediaType) {
    struct Case {
        const char* options;
        int64_t videoRate, audioRate;  // of new encoder contexts; -1: the encoder's default
    };
    const Case cases[] = {
        {"-ab 96k", -1, 96000},
        {"-vb 500k", 500000, -1},
        {"-b 1M", 1000000, -1},
        {"-b 1M -ab 64000", 1000000, 64000},
    };
    for (const Case& c : cases) {
        // Fresh encoder contexts are built inside the hook, while the run's codec defaults still
        // exist. Their own bit rates are read first, so a -1 case can compare against the
        // encoder's default.
        RunOptions(c.options, [&](engine::EngineRun& run) {
            AVCodecContext* video = avcodec_alloc_context3(avcodec_find_encoder(AV_CODEC_ID_MPEG4));
            AVCodecContext* audio = avcodec_alloc_context3(avcodec_find_encoder(AV_CODEC_ID_MP2));
            const int64_t videoDefault = video->bit_rate, audioDefault = audio->bit_rate;
            // Each context takes the defaults of its own media type with the matching flags. -b 1M
            // is 1,000,000 and -ab 96k is 96,000.
            engine::ApplyOptionsToContext(run, video, run.CodecDefaults[AVMEDIA_TYPE_VIDEO].get(),
                                          AV_OPT_FLAG_VIDEO_PARAM | AV_OPT_FLAG_ENCODING_PARAM);
            engine::ApplyOptionsToContext(run, audio, run.CodecDefaults[AVMEDIA_TYPE_AUDIO].get(),
                                          AV_OPT_FLAG_AUDIO_PARAM | AV_OPT_FLAG_ENCODING_PARAM);
            EXPECT_EQ(video->bit_rate, c.videoRate < 0 ? videoDefault : c.videoRate) << c.options;
            EXPECT_EQ(audio->bit_rate, c.audioRate < 0 ? audioDefault : c.audioRate) << c.options;
            avcodec_free_context(&video);
            avcodec_free_context(&audio);
        });
    }
}

// Generic options land on the context that knows them.
TEST(GenericOption, ReachesCodecFormatAndScalerDefaults) {
    // sws_flags reaches the scaler defaults, packetsize the format defaults, -vprofile only the
    // video codec defaults and -aflags only the audio ones.
    RunOptions(
        "-sws_flags lanczos -packetsize 2324 -vprofile 3 -aflags +qscale",
        [](engine::EngineRun& run) {
            EXPECT_EQ(OptionInt(run.ScalerDefaults.get(), "sws_flags"), SWS_LANCZOS);
            EXPECT_EQ(run.FormatDefaults->packet_size, 2324u);
            EXPECT_EQ(run.CodecDefaults[AVMEDIA_TYPE_VIDEO]->profile, 3);
            EXPECT_NE(run.CodecDefaults[AVMEDIA_TYPE_AUDIO]->profile, 3);
            EXPECT_TRUE(run.CodecDefaults[AVMEDIA_TYPE_AUDIO]->flags & AV_CODEC_FLAG_QSCALE);
            EXPECT_FALSE(run.CodecDefaults[AVMEDIA_TYPE_VIDEO]->flags & AV_CODEC_FLAG_QSCALE);
        });
}

// Old common options that now live in some codecs' or formats' own lists reach the contexts
// whose codec or format has them, and only those.
TEST(GenericOption, MovedOptionsReachTheCodecsThatHaveThem) {
    const RunOutcome outcome =
        RunOptions("-mpeg_quant 1 -lelim -4 -muxrate 1411200", [](engine::EngineRun& run) {
            AVCodecContext* xvid = avcodec_alloc_context3(avcodec_find_encoder_by_name("libxvid"));
            AVCodecContext* mpeg4 = avcodec_alloc_context3(avcodec_find_encoder(AV_CODEC_ID_MPEG4));
            AVCodecContext* mp2 = avcodec_alloc_context3(avcodec_find_encoder(AV_CODEC_ID_MP2));
            ASSERT_NE(xvid, nullptr);
            for (AVCodecContext* video : {xvid, mpeg4}) {
                engine::ApplyOptionsToContext(run, video,
                                              run.CodecDefaults[AVMEDIA_TYPE_VIDEO].get(),
                                              AV_OPT_FLAG_VIDEO_PARAM | AV_OPT_FLAG_ENCODING_PARAM);
            }
            engine::ApplyOptionsToContext(run, mp2, run.CodecDefaults[AVMEDIA_TYPE_AUDIO].get(),
                                          AV_OPT_FLAG_AUDIO_PARAM | AV_OPT_FLAG_ENCODING_PARAM);
            EXPECT_EQ(OptionInt(xvid, "mpeg_quant", AV_OPT_SEARCH_CHILDREN), 1);
            EXPECT_EQ(OptionInt(mpeg4, "mpeg_quant", AV_OPT_SEARCH_CHILDREN), 1);
            EXPECT_EQ(OptionInt(mpeg4, "luma_elim_threshold", AV_OPT_SEARCH_CHILDREN), -4);
            EXPECT_FALSE(run.exit.requested);
            EXPECT_EQ(VcdMuxRate(run), 1411200);
            avcodec_free_context(&xvid);
            avcodec_free_context(&mpeg4);
            avcodec_free_context(&mp2);
        });
    EXPECT_EQ(outcome.errors, "");
    EXPECT_EQ(outcome.exitStatus, -1);
}

// Names of the codecs', formats' and protocols' own lists: the old common options that moved
// there are accepted, every other name is unknown, and a value is judged when it is read, so
// a wrong one ends the run before the input after it is opened or the output is created. An
// option after a path is never taken into the path.
TEST(GenericOption, OwnListNamesAndValuesAreJudgedWhenRead) {
    struct Case {
        const char* option;
        const char* message;  // with %s for the whole option text; null: accepted silently
    };
    const Case cases[] = {
        {"-muxrate 1411200", nullptr},
        {"-qns 2", nullptr},
        {"-nr 100", nullptr},
        {"-rc_eq tex^qComp", nullptr},
        {"-min_prediction_order 2", nullptr},
        {"-flags +scan_offset+alt", nullptr},
        {"-timeout abc", "%s: unrecognized option '-timeout'\n"},
        {"-start 5", "%s: unrecognized option '-start'\n"},
        {"-me_quality 4", "%s: unrecognized option '-me_quality'\n"},
        {"-metadata title=Hello", "%s: unrecognized option '-metadata'\n"},
        {"-vcodex mpeg4", "%s: unrecognized option '-vcodex'\n"},
        {"-muxrate abc", "Invalid value 'abc' for option 'muxrate'\n"},
        {"-mpeg_quant 7", "Invalid value '7' for option 'mpeg_quant'\n"},
        {"-qsquish many", "Invalid value 'many' for option 'qsquish'\n"},
        {"-qmin abc", "Invalid value 'abc' for option 'qmin'\n"},
    };
    const std::string source = testmedia::MediaPath("avi_mpeg4_mp3.avi");
    testmedia::TempDir folder;
    const std::string output = (folder.path() / "out.avi").string();
    for (const Case& c : cases) {
        const std::string option = c.option;
        // Each option is tried alone, before an input and after one, so the effect of each
        // placement on opening the input can be seen.
        const std::string lines[] = {option, option + " -i " + source,
                                     "-i " + source + " " + option};
        for (const std::string& line : lines) {
            SCOPED_TRACE(line);
            std::string expected;
            // The expected text has %s replaced by the whole option line the run was given.
            if (c.message != nullptr) {
                expected = c.message;
                const size_t at = expected.find("%s");
                if (at != std::string::npos) expected.replace(at, 2, line);
            }
            size_t inputs = 0;
            const bool pathFirst = line.compare(0, 3, "-i ") == 0;
            const RunOutcome outcome = RunOptions(
                line, [&](engine::EngineRun& run) { inputs = run.InputFiles.size(); },
                c.message != nullptr ? output.c_str() : nullptr);
            EXPECT_EQ(WithoutLibraryLog(outcome.errors), expected);
            EXPECT_EQ(outcome.exitStatus, c.message == nullptr ? -1 : 1);
            const bool hasPath = line.find(" -i ") != std::string::npos || pathFirst;
            // The path ends before the option; a rejected option stops the run before the
            // input after it is opened.
            EXPECT_EQ(inputs, hasPath && (c.message == nullptr || pathFirst) ? 1u : 0u);
            EXPECT_FALSE(std::filesystem::exists(output));
        }
    }
}

// -target, for each type and norm.
TEST(OptionTarget, SetsEachTypeForEachNorm) {
    struct Case {
        const char* target;
        const char* videoCodec;
        const char* audioCodec;
        const char* format;
        int width, height;
        AVRational rate;
        int gop;          // 0: not set
        int64_t bitRate;  // video; 0: not set
        int64_t audioBitRate;
        int sampleRate, channels;
        int pixelFormat;  // -1: not set
    };
    const AVRational pal{25, 1}, ntsc{30000, 1001}, film{24000, 1001};
    const Case cases[] = {
        {"pal-vcd", "mpeg1video", "mp2", "vcd", 352, 288, pal, 15, 1150000, 224000, 44100, 2, -1},
        {"ntsc-vcd", "mpeg1video", "mp2", "vcd", 352, 240, ntsc, 18, 1150000, 224000, 44100, 2, -1},
        {"film-vcd", "mpeg1video", "mp2", "vcd", 352, 240, film, 18, 1150000, 224000, 44100, 2, -1},
        {"pal-svcd", "mpeg2video", "mp2", "svcd", 480, 576, pal, 15, 2040000, 224000, 44100, 1, -1},
        {"ntsc-svcd", "mpeg2video", "mp2", "svcd", 480, 480, ntsc, 18, 2040000, 224000, 44100, 1,
         -1},
        {"pal-dvd", "mpeg2video", "ac3", "dvd", 720, 576, pal, 15, 6000000, 448000, 48000, 1, -1},
        {"ntsc-dvd", "mpeg2video", "ac3", "dvd", 720, 480, ntsc, 18, 6000000, 448000, 48000, 1, -1},
        {"film-dvd", "mpeg2video", "ac3", "dvd", 720, 480, film, 18, 6000000, 448000, 48000, 1, -1},
        {"pal-dv", "", "", "dv", 720, 576, pal, 0, 0, 0, 48000, 2, AV_PIX_FMT_YUV420P},
        {"ntsc-dv", "", "", "dv", 720, 480, ntsc, 0, 0, 0, 48000, 2, AV_PIX_FMT_YUV411P},
        {"pal-dv50", "", "", "dv", 720, 576, pal, 0, 0, 0, 48000, 2, AV_PIX_FMT_YUV422P},
        // The norm guessed from the frame rate set before.
        {"vcd", "mpeg1video", "mp2", "vcd", 352, 288, pal, 15, 1150000, 224000, 44100, 2, -1},
    };
    for (const Case& c : cases) {
        // A bare vcd has no norm of its own, so -r 25 comes first and the norm is guessed from it.
        // This gives the 352x288 frame of the pal-vcd case.
        const std::string options =
            std::string(c.target == std::string("vcd") ? "-r 25 " : "") + "-target " + c.target;
        const RunOutcome outcome = RunOptions(options, [&](engine::EngineRun& run) {
            SCOPED_TRACE(c.target);
            AVCodecContext* video = run.CodecDefaults[AVMEDIA_TYPE_VIDEO].get();
            AVCodecContext* audio = run.CodecDefaults[AVMEDIA_TYPE_AUDIO].get();
            EXPECT_EQ(run.settings.video_codec_name, c.videoCodec);
            EXPECT_EQ(run.settings.audio_codec_name, c.audioCodec);
            ASSERT_NE(run.settings.ForcedOutputFormat, nullptr);
            EXPECT_STREQ(run.settings.ForcedOutputFormat->name, c.format);
            EXPECT_EQ(run.next_output.frame_width, c.width);
            EXPECT_EQ(run.next_output.frame_height, c.height);
            EXPECT_EQ(av_cmp_q(run.next_output.frame_rate, c.rate), 0);
            // The dv targets set no GOP or bit rates, so those checks are skipped for them. Their
            // empty codec names and their pixel formats are still checked.
            if (c.gop != 0) {
                EXPECT_EQ(video->gop_size, c.gop);
            }
            if (c.bitRate != 0) {
                EXPECT_EQ(video->bit_rate, c.bitRate);
                EXPECT_EQ(audio->bit_rate, c.audioBitRate);
            }
            EXPECT_EQ(run.next_output.audio_sample_rate, c.sampleRate);
            EXPECT_EQ(run.next_output.audio_channels, c.channels);
            if (c.pixelFormat >= 0) {
                EXPECT_EQ(run.next_output.frame_pix_fmt, c.pixelFormat);
            }
        });
        // Every target, even the guessed one, must parse silently and leave the run at -1.
        EXPECT_EQ(outcome.exitStatus, -1) << c.target << ": " << outcome.errors;
        EXPECT_EQ(outcome.errors, "") << c.target;
    }
}

TEST(OptionTarget, VcdAndSvcdDetails) {
    RunOptions("-target ntsc-vcd", [](engine::EngineRun& run) {
        // ntsc-vcd also sets the mux preload and the 2324-byte packet size. It caps rate control
        // at the video bit rate of 1,150,000 with a buffer of 327,680.
        EXPECT_FLOAT_EQ(run.settings.mux_preload, 0.44f);
        EXPECT_EQ(run.FormatDefaults->packet_size, 2324u);
        EXPECT_EQ(run.CodecDefaults[AVMEDIA_TYPE_VIDEO]->rc_max_rate, 1150000);
        EXPECT_EQ(run.CodecDefaults[AVMEDIA_TYPE_VIDEO]->rc_buffer_size, 327680);
        // The mpeg muxers' own "muxrate" reaches an output of that format.
        EXPECT_EQ(VcdMuxRate(run), 1411200);
    });
    // "+scan_offset" was a codec flag; it is now the mpeg2 encoder's own option.
    RunOptions("-target pal-svcd", [](engine::EngineRun& run) {
        AVCodecContext* mpeg2 =
            avcodec_alloc_context3(avcodec_find_encoder(AV_CODEC_ID_MPEG2VIDEO));
        // Applied to a real mpeg2 encoder context, the svcd flags show up as its own scan_offset
        // option. The maximum rate is 2,516,000, with no minimum.
        engine::ApplyOptionsToContext(run, mpeg2, run.CodecDefaults[AVMEDIA_TYPE_VIDEO].get(),
                                      AV_OPT_FLAG_VIDEO_PARAM | AV_OPT_FLAG_ENCODING_PARAM);
        EXPECT_EQ(OptionInt(mpeg2, "scan_offset", AV_OPT_SEARCH_CHILDREN), 1);
        EXPECT_EQ(mpeg2->rc_min_rate, 0);
        EXPECT_EQ(mpeg2->rc_max_rate, 2516000);
        avcodec_free_context(&mpeg2);
    });
}

TEST(OptionTarget, GuessesTheNormFromTheInput) {
    struct Case {
        const char* file;
        int height;  // 0: no norm, -target refused
    };
    const Case cases[] = {
        {"avi_mpeg4_mp3_25fps_60frames.avi", 576},
        {"avi_mpeg4_mp3_30fps_60frames.avi", 0},
    };
    // The 25 fps file yields a norm, so svcd's 576-line height overrides the earlier -s 100x100.
    // The 30 fps file yields none, so -target is refused and the 100-line height remains.
    for (const Case& c : cases) {
        bool opened = false;
        int height = -1;
        RunOptions("-i " + testmedia::MediaPath(c.file) + " -s 100x100 -target svcd",
                   [&](engine::EngineRun& run) {
                       opened = !run.InputFiles.empty();
                       height = run.next_output.frame_height;
                   });
        ASSERT_TRUE(opened) << c.file;
        EXPECT_EQ(height, c.height == 0 ? 100 : c.height) << c.file;
    }
}

// Preset files under $HOME/.ffmpeg (and "../").
class PresetTest : public testing::Test {
protected:
    // Points HOME at a fresh temporary folder holding an empty .ffmpeg directory, so preset
    // lookups see only files the test writes. The previous HOME, or the fact that it was unset, is
    // recorded for TearDown.
    void SetUp() override {
        const char* home = std::getenv("HOME");
        if (home != nullptr) savedHome_ = home;
        hadHome_ = home != nullptr;
        setenv("HOME", home_.path().c_str(), 1);
        std::filesystem::create_directories(home_.path() / ".ffmpeg");
    }
    // Restores HOME exactly, unsetting it if it was unset before, so later tests in the process
    // see the original environment.
    void TearDown() override {
        if (hadHome_) {
            setenv("HOME", savedHome_.c_str(), 1);
        } else {
            unsetenv("HOME");
        }
    }
    void WritePreset(const std::string& name, const std::string& text) {
        // Writes the text as is, so callers control every line ending.
        std::ofstream(home_.path() / ".ffmpeg" / name) << text;
    }

    testmedia::TempDir home_;
    std::string savedHome_;
    bool hadHome_ = false;
};

TEST_F(PresetTest, ReadsKeysCodecsAndComments) {
    // The file mixes a comment, blank and space-only lines, leading spaces and a CRLF ending, all
    // of which must be skipped or trimmed. The vcodec and acodec lines set the codec settings
    // instead of codec defaults, and acodec=copy turns on audio stream copy.
    WritePreset("fast.ffpreset",
                "# a comment\n\n   qmin=4\nvcodec=libxvid\r\nflags=+4mv\n  \nacodec=copy\n");
    const RunOutcome outcome = RunOptions("-vpre fast", [](engine::EngineRun& run) {
        EXPECT_EQ(run.CodecDefaults[AVMEDIA_TYPE_VIDEO]->qmin, 4);
        EXPECT_TRUE(run.CodecDefaults[AVMEDIA_TYPE_VIDEO]->flags & AV_CODEC_FLAG_4MV);
        EXPECT_EQ(run.settings.video_codec_name, "libxvid");
        EXPECT_EQ(run.settings.audio_stream_copy, 1);
    });
    EXPECT_EQ(outcome.exitStatus, -1) << outcome.errors;
}

TEST_F(PresetTest, FallsBackToTheCodecNamedFile) {
    WritePreset("mpeg4-hq.ffpreset", "qmax=7\n");
    // No hq.ffpreset exists, so the lookup falls back to a file named after the video codec chosen
    // before, mpeg4-hq.ffpreset.
    const RunOutcome outcome = RunOptions("-vcodec mpeg4 -vpre hq", [](engine::EngineRun& run) {
        EXPECT_EQ(run.CodecDefaults[AVMEDIA_TYPE_VIDEO]->qmax, 7);
    });
    EXPECT_EQ(outcome.exitStatus, -1) << outcome.errors;
}

TEST_F(PresetTest, MissingFileOrBadLineEndsTheRun) {
    WritePreset("bad.ffpreset", "qmin=4\nthis line has no equals sign\n");
    WritePreset("unknown.ffpreset", "nosuchoption=1\n");
    WritePreset("empty_value.ffpreset", "qmin=\n");
    // Every failure is reported the same way, as an unrecognized -apre, and ends the run with
    // status 1: a missing file, a line without '=', an unknown key or an empty value.
    for (const char* preset : {"missing", "bad", "unknown", "empty_value"}) {
        const std::string options = std::string("-apre ") + preset;
        const RunOutcome outcome = RunOptions(options);
        EXPECT_EQ(outcome.errors, options + ": unrecognized option '-apre'\n") << preset;
        EXPECT_EQ(outcome.exitStatus, 1) << preset;
    }
}

}  // namespace
