#!/usr/bin/python3
"""Prints the level of a stretch of a 16-bit PCM WAV file, in dB below full scale.

    wav_level.py FILE START END

START and END are seconds from the start of the file. The level is the root
mean square of every sample of every channel in [START, END), as
20 * log10(rms / 32768); a silent stretch prints -200.0. On any error the
script prints it on standard error and exits with status 1.
"""
import math
import sys
import wave


def main(argv):
    if len(argv) != 4:
        print("usage: wav_level.py FILE START END", file=sys.stderr)
        return 2
    try:
        with wave.open(argv[1], "rb") as audio:
            if audio.getsampwidth() != 2:
                print("wav_level.py: not 16-bit PCM", file=sys.stderr)
                return 1
            rate = audio.getframerate()
            channels = audio.getnchannels()
            start = int(float(argv[2]) * rate)
            end = int(float(argv[3]) * rate)
            audio.setpos(min(start, audio.getnframes()))
            frames = audio.readframes(max(0, end - start))
    except (OSError, EOFError, wave.Error) as error:
        print("wav_level.py: %s" % error, file=sys.stderr)
        return 1
    samples = [int.from_bytes(frames[i:i + 2], "little", signed=True) for i in range(0, len(frames) - 1, 2)]
    if not samples:
        print("wav_level.py: no samples in the stretch (%d channels)" % channels, file=sys.stderr)
        return 1
    rms = math.sqrt(sum(s * s for s in samples) / len(samples))
    print("%.1f" % (20 * math.log10(rms / 32768) if rms > 0 else -200.0))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
