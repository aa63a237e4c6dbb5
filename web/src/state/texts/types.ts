import type { zhCN } from './zh-CN';

type Widen<T> = { readonly [K in keyof T]: T[K] extends string ? string : Widen<T[K]> };
type DeepPartial<T> = { readonly [K in keyof T]?: T[K] extends string ? string : DeepPartial<T[K]> };

/** The full text tree, shaped by the default language. */
export type FullDictionary = Widen<typeof zhCN>;
/** Other languages may leave texts out; they fall back to the default. */
export type Dictionary = DeepPartial<typeof zhCN>;

type Paths<T> = {
  [K in keyof T & string]: T[K] extends string ? K : `${K}.${Paths<T[K]>}`;
}[keyof T & string];

/** A dotted key of one text, e.g. "vault.error.is_root". */
export type TextKey = Paths<typeof zhCN>;
