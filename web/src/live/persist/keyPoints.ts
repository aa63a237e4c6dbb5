// Key points found by the stage analysis, as they are kept in `events.jsonl`.

export type KeyPointType = 'topic_change' | 'new_concept' | 'key_point' | 'question';

export const KEY_POINT_TYPES: readonly KeyPointType[] = ['topic_change', 'new_concept', 'key_point', 'question'];

export type AnswerBy = 'teacher' | 'model';

export interface KeyPoint {
  readonly type: KeyPointType;
  readonly id: string;
  readonly title: string;
  readonly body: string;
  readonly refSentenceIds: readonly string[];
  /** Wall time of the first referenced sentence. */
  readonly wallMs: number;
  readonly answerBy?: AnswerBy;
}

export function isKeyPointType(value: unknown): value is KeyPointType {
  return typeof value === 'string' && (KEY_POINT_TYPES as readonly string[]).includes(value);
}

/**
 * A question the model answered gives way to a later one of the same title that the
 * teacher answered: the lecture itself settled it.
 */
export function withoutSupersededQuestions(points: readonly KeyPoint[]): KeyPoint[] {
  return points.filter(
    (point, index) =>
      !(point.type === 'question' && point.answerBy === 'model') ||
      !points.some(
        (later, laterIndex) =>
          laterIndex > index && later.type === 'question' && later.answerBy === 'teacher' && later.title === point.title,
      ),
  );
}
