// Message streams shaped like the ones Soniox and Deepgram send during a
// lecture: words arrive as tentative tokens (interim results), become final a
// few messages later, and an endpoint closes each sentence.

const WORDS = (
  'the kernel saves the registers of the running process before it switches to another one and the page table ' +
  'tells the memory unit where each virtual page lives so a miss in the translation buffer costs a walk of the table'
).split(' ');

interface Word {
  readonly text: string;
  readonly startMs: number;
  readonly endMs: number;
  readonly speaker: number;
}

/** `seconds` of speech as words of about 300 ms, sentences of 12 words, two speakers taking turns. */
function speech(seconds: number): Word[][] {
  const sentences: Word[][] = [];
  let time = 0;
  let index = 0;
  while (time < seconds * 1000) {
    const sentence: Word[] = [];
    for (let i = 0; i < 12; i += 1) {
      const text = WORDS[index % WORDS.length]! + (i === 11 ? '.' : '');
      sentence.push({ text, startMs: time, endMs: time + 280, speaker: sentences.length % 2 });
      time += 300;
      index += 1;
    }
    sentences.push(sentence);
    time += 600;
  }
  return sentences;
}

/** Soniox: every message carries the newly final tokens and the current tentative ones. */
export function sonioxStream(seconds: number): string[] {
  const messages: string[] = [];
  const token = (word: Word, isFinal: boolean) => ({
    text: ` ${word.text}`,
    start_ms: word.startMs,
    end_ms: word.endMs,
    confidence: 0.93,
    is_final: isFinal,
    speaker: String(word.speaker + 1),
    language: 'en',
  });
  for (const sentence of speech(seconds)) {
    for (let i = 0; i < sentence.length; i += 1) {
      const final = i >= 3 ? [token(sentence[i - 3]!, true)] : [];
      const tentative = sentence.slice(Math.max(0, i - 2), i + 1).map((word) => token(word, false));
      messages.push(JSON.stringify({ tokens: [...final, ...tentative], final_audio_proc_ms: sentence[i]!.startMs, total_audio_proc_ms: sentence[i]!.endMs }));
    }
    const rest = sentence.slice(-3).map((word) => token(word, true));
    messages.push(JSON.stringify({ tokens: [...rest, { text: '<end>', is_final: true }], final_audio_proc_ms: sentence[11]!.endMs, total_audio_proc_ms: sentence[11]!.endMs }));
  }
  return messages;
}

/** Deepgram: an interim result per word, then the final result of the sentence and an UtteranceEnd. */
export function deepgramStream(seconds: number): string[] {
  const messages: string[] = [];
  const wordOf = (word: Word) => ({
    word: word.text.replace('.', ''),
    start: word.startMs / 1000,
    end: word.endMs / 1000,
    confidence: 0.95,
    punctuated_word: word.text,
    speaker: word.speaker,
    speaker_confidence: 0.8,
  });
  const result = (words: readonly Word[], isFinal: boolean) => ({
    type: 'Results',
    channel_index: [0, 1],
    duration: (words[words.length - 1]!.endMs - words[0]!.startMs) / 1000,
    start: words[0]!.startMs / 1000,
    is_final: isFinal,
    speech_final: isFinal,
    from_finalize: false,
    channel: { alternatives: [{ transcript: words.map((word) => word.text).join(' '), confidence: 0.95, words: words.map(wordOf) }] },
    metadata: { request_id: 'bench', model_info: { name: 'general', version: 'x', arch: 'nova-3' } },
  });
  for (const sentence of speech(seconds)) {
    for (let i = 1; i <= sentence.length; i += 1) messages.push(JSON.stringify(result(sentence.slice(0, i), false)));
    messages.push(JSON.stringify(result(sentence, true)));
    messages.push(JSON.stringify({ type: 'UtteranceEnd', channel: [0, 1], last_word_end: sentence[11]!.endMs / 1000 }));
  }
  return messages;
}
