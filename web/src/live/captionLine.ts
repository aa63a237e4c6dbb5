// The caption line belongs to the captions store; the lecture files keep the same shape.
export * from '../state/stores/captionLine';
