import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { DEFAULT_LANGUAGE, setLanguage } from '../../state/texts';
import { buildTranscript } from './transcript';
import { gap, sentence } from './testing/writerHarness';
import { writerTexts } from './writerTexts';

const at = (h: number, m: number, s: number) => new Date(2024, 2, 5, h, m, s).getTime();

describe('the transcript', () => {
  beforeAll(() => setLanguage('en-US'));
  afterAll(() => setLanguage(DEFAULT_LANGUAGE));
  it('lays out title, date, paragraphs, speakers, translations, gaps and key points', () => {
    const lines = [
      sentence('a', 'Welcome everyone.', { wallMs: at(9, 30, 5), speaker: '1', paragraphStart: true, translation: '欢迎大家。' }),
      sentence('b', 'Today is entropy.', { wallMs: at(9, 30, 9), speaker: '1' }),
      sentence('c', '这句是中文。', { wallMs: at(9, 30, 12), speaker: 'Ann', sourceLang: 'zh', translation: 'ignored' }),
      { ...gap('g', 0, 4000), source: 'Audio gap · 4 sec' },
      sentence('d', 'Back again.', { wallMs: at(9, 31, 0), speaker: 'Ann', paragraphStart: true }),
    ];
    const keyPoints = [{ type: 'key_point' as const, id: 'k', title: 'Entropy', body: 'It grows.', refSentenceIds: ['b'], wallMs: at(9, 30, 9) }];
    const text = buildTranscript({ title: null, startedAt: at(9, 30, 0), lines, keyPoints }, writerTexts());
    expect(text).toBe(
      [
        '# 2024-03-05',
        '',
        '2024-03-05',
        '',
        '**09:30:05** Speaker 1：Welcome everyone.',
        '欢迎大家。',
        '',
        '**09:30:09** Today is entropy.',
        '',
        '**09:30:12** Ann：这句是中文。',
        '',
        '*Audio gap · 4 sec*',
        '',
        '**09:31:00** Back again.',
        '',
        '## Key Points',
        '',
        '### Entropy',
        '',
        'It grows.',
        '',
        '09:30:09',
        '',
      ].join('\n'),
    );
  });

  it('uses the title when there is one and ends in one line feed without key points', () => {
    const text = buildTranscript({ title: 'Thermo 3', startedAt: at(8, 0, 0), lines: [], keyPoints: [] }, writerTexts());
    expect(text).toBe('# Thermo 3\n\n2024-03-05\n');
  });
});
