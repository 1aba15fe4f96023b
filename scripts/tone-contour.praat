# SPDX-FileCopyrightText: 2026 The Lindqua developers
#
# SPDX-License-Identifier: GPL-3.0-or-later

# Measures the pitch contour of every clip FOLDER/*.wav whose name ends in its
# tone number (ma3.wav) and judges it against the tone's citation contour.
#   praat --run tone-contour.praat FOLDER
# One tab-separated line per clip:
#   name tone verdict voiced_s range_st low_at fall_st rise_st drop_st jump_st mean_hz hnr_db
#   level_hnr_db
# in semitones from the first voiced frame; low_at is where the lowest frame
# lies in the voiced span (0 to 1). verdict is "ok" or the first rule broken.
# hnr_db is the harmonics-to-noise ratio (cross-correlation, Praat's standard
# settings) over the clip's voiced frames: how clean the voice is. A moving
# pitch lowers it by itself (the periods in one window differ in length), so
# level_hnr_db measures the clip again after Praat's own overlap-add has made
# its pitch level at its mean: noise that is not the contour's.
form Tone contours
    sentence folder .
endform

# The neutral tone is short and sits mid-height: within Chao's levels 2 to 4
# of the offline voice's range (level 5 at 150 Hz, level 1 at 78 Hz).
neutral_low = 93
neutral_high = 125
neutral_longest = 0.25

list = Create Strings as file list: "clips", folder$ + "/*.wav"
Sort
clips = Get number of strings
for c to clips
    selectObject: list
    file$ = Get string: c
    name$ = file$ - ".wav"
    tone = number (right$ (name$, 1))
    sound = Read from file: folder$ + "/" + file$
    harmonicity = To Harmonicity (cc): 0.01, 75, 0.1, 1.0
    hnr = Get mean: 0, 0
    levelHnr = undefined
    selectObject: sound
    manipulation = To Manipulation: 0.01, 60, 400
    tier = Extract pitch tier
    points = Get number of points
    if points > 0
        level = Get mean (points): 0, 0
        Remove points between: 0, 1e6
        Add point: 0, level
        plusObject: manipulation
        Replace pitch tier
        selectObject: manipulation
        levelled = Get resynthesis (overlap-add)
        levelledHarmonicity = To Harmonicity (cc): 0.01, 75, 0.1, 1.0
        levelHnr = Get mean: 0, 0
        removeObject: levelled, levelledHarmonicity
    endif
    removeObject: manipulation, tier
    selectObject: sound
    pitch = To Pitch: 0, 60, 400
    frames = Get number of frames
    voiced = 0
    for j to frames
        f = Get value in frame: j, "Hertz"
        if f <> undefined
            voiced += 1
            frame[voiced] = j
            time[voiced] = Get time from frame number: j
            hz[voiced] = f
        endif
    endfor
    verdict$ = "ok"
    span = 0
    range = 0
    lowAt = 0
    fall = 0
    rise = 0
    drop = 0
    jump = 0
    mean = 0
    if voiced < 5
        verdict$ = "unvoiced"
    else
        span = time[voiced] - time[1]
        low = 1
        high = 1
        for k to voiced
            st[k] = 12 * log2 (hz[k] / hz[1])
            mean += hz[k] / voiced
            if st[k] < st[low]
                low = k
            endif
            if st[k] > st[high]
                high = k
            endif
        endfor
        range = st[high] - st[low]
        lowAt = (time[low] - time[1]) / span
        # Largest fall before and largest rise after the lowest point.
        for k to low
            fall = max (fall, st[k] - st[low])
        endfor
        for k from low to voiced
            rise = max (rise, st[k] - st[low])
        endfor
        # Largest fall anywhere, and the largest step between adjacent frames
        # (an octave error of the tracker shows as a step).
        top = st[1]
        for k from 2 to voiced
            top = max (top, st[k])
            drop = max (drop, top - st[k])
            if frame[k] = frame[k - 1] + 1
                jump = max (jump, abs (st[k] - st[k - 1]))
            endif
        endfor
        if jump > 4
            verdict$ = "pitch jump"
        elsif tone = 1 and range > 2
            verdict$ = "not level"
        elsif tone = 2 and rise < 4
            verdict$ = "rises too little"
        elsif tone = 2 and lowAt > 0.5
            verdict$ = "low point late"
        elsif tone = 3 and (lowAt < 0.2 or lowAt > 0.8)
            verdict$ = "low point not mid"
        elsif tone = 3 and fall < 1.5
            verdict$ = "no dip"
        elsif tone = 3 and rise < 2.5
            verdict$ = "rises too little"
        elsif tone = 4 and drop < 7
            verdict$ = "falls too little"
        elsif tone = 5 and span > neutral_longest
            verdict$ = "too long"
        elsif tone = 5 and (mean < neutral_low or mean > neutral_high)
            verdict$ = "not mid"
        endif
    endif
    appendInfoLine: name$, tab$, tone, tab$, verdict$, tab$, fixed$ (span, 3), tab$,
    ... fixed$ (range, 2), tab$, fixed$ (lowAt, 2), tab$, fixed$ (fall, 2), tab$,
    ... fixed$ (rise, 2), tab$, fixed$ (drop, 2), tab$, fixed$ (jump, 2), tab$, fixed$ (mean, 1),
    ... tab$, fixed$ (hnr, 2), tab$, fixed$ (levelHnr, 2)
    removeObject: sound, harmonicity, pitch
endfor
removeObject: list
